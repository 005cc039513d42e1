/*
 * Works out the per-user directories from environment variables, falling back to paths under the
 * home directory. The public functions build on `katalog_xdg`, which tries a variable first and
 * then `katalog_domowy`; the download directory also consults the user-dirs.dirs file. Results are
 * only computed: nothing here creates a directory or checks that it exists, and an empty optional
 * means that no base could be found.
 */
#include "platforma/linux/katalogi.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "lib/dziennik.hpp"
#include "lib/konfiguracja.hpp"

namespace axo::platforma {

namespace {

std::optional<std::filesystem::path> bezwzgledna_zmienna(const char* nazwa) {
  const char* wartosc = std::getenv(nazwa);
  // An empty value fails this test as well, since its first character is the NUL, so it counts as
  // unset.
  if (wartosc == nullptr || wartosc[0] != '/') return std::nullopt;
  return std::filesystem::path(wartosc);
}

std::optional<std::filesystem::path> katalog_domowy() {
  if (auto dom = bezwzgledna_zmienna("HOME")) return dom;
  // `getpwuid_r` puts the strings of the entry into this buffer, so it must live until `pw_dir`
  // has been copied into the path.
  std::vector<char> bufor(16384);
  passwd wpis{};
  passwd* wynik = nullptr;
  // A missing entry also returns 0, with `wynik` left null, so both need checking.
  if (getpwuid_r(getuid(), &wpis, bufor.data(), bufor.size(), &wynik) == 0 && wynik != nullptr &&
      wynik->pw_dir != nullptr && wynik->pw_dir[0] == '/') {
    return std::filesystem::path(wynik->pw_dir);
  }
  return std::nullopt;
}

// `domyslny` must be relative, because joining an absolute path would discard the home directory.
std::optional<std::filesystem::path> katalog_xdg(const char* zmienna, const char* domyslny) {
  if (auto katalog = bezwzgledna_zmienna(zmienna)) return katalog;
  if (auto dom = katalog_domowy()) return *dom / domyslny;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> katalog_konfiguracji() {
  auto baza = katalog_xdg("XDG_CONFIG_HOME", ".config");
  if (!baza) return std::nullopt;
  return *baza / kIdentyfikatorAplikacji;
}

std::optional<std::filesystem::path> plik_dziennika() {
  auto baza = katalog_xdg("XDG_STATE_HOME", ".local/state");
  if (!baza) return std::nullopt;
  return *baza / kIdentyfikatorAplikacji / "logs" / kPlikDziennika;
}

// Returns the shared base without an application subdirectory, so callers must put the
// application's identifier into their file names.
std::optional<std::filesystem::path> katalog_uruchomieniowy() {
  if (auto katalog = bezwzgledna_zmienna("XDG_RUNTIME_DIR")) return katalog;
  return katalog_xdg("XDG_CACHE_HOME", ".cache");
}

std::optional<std::filesystem::path> katalog_pobranych_z_user_dirs(std::string_view tekst,
                                                                   const std::filesystem::path& dom) {
  constexpr std::string_view kKlucz = "XDG_DOWNLOAD_DIR=\"";
  std::istringstream linie{std::string(tekst)};
  std::string linia;
  while (std::getline(linie, linia)) {
    const auto start = linia.find_first_not_of(" \t");
    // Commented lines start with '#' and are skipped here. The first line that matches decides the
    // result, even when its value is unusable.
    if (start == std::string::npos || linia.compare(start, kKlucz.size(), kKlucz) != 0) continue;
    const auto poczatek = start + kKlucz.size();
    const auto koniec = linia.find('"', poczatek);
    if (koniec == std::string::npos) return std::nullopt;
    std::string wartosc = linia.substr(poczatek, koniec - poczatek);
    std::filesystem::path katalog;
    // "$HOME/Pobrane" drops 6 characters and gives `dom`/Pobrane. "$HOME" has only 5, so the `min`
    // keeps `substr` in range and the rest is empty. "$HOMEX/a" is not taken for the home
    // directory and ends in the last branch.
    if (wartosc.rfind("$HOME", 0) == 0 && (wartosc.size() == 5 || wartosc[5] == '/')) {
      const std::string reszta = wartosc.substr(std::min<std::size_t>(wartosc.size(), 6));
      if (reszta.empty()) return std::nullopt;  // the home directory means "no such directory"
      katalog = dom / reszta;
    } else if (!wartosc.empty() && wartosc[0] == '/') {
      katalog = wartosc;
    } else {
      return std::nullopt;
    }
    return katalog;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> katalog_pobranych() {
  if (auto katalog = bezwzgledna_zmienna("XDG_DOWNLOAD_DIR")) return katalog;
  auto dom = katalog_domowy();
  if (!dom) return std::nullopt;
  if (auto konfiguracja = katalog_xdg("XDG_CONFIG_HOME", ".config")) {
    std::ifstream plik(*konfiguracja / "user-dirs.dirs");
    if (plik) {
      const std::string tekst{std::istreambuf_iterator<char>(plik), std::istreambuf_iterator<char>()};
      // A file without a usable entry is no error: control falls through to the default below.
      if (auto katalog = katalog_pobranych_z_user_dirs(tekst, *dom)) return katalog;
    }
  }
  return *dom / "Downloads";
}

}  // namespace axo::platforma
