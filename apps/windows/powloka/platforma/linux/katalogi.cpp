#include "platforma/linux/katalogi.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lib/dziennik.hpp"
#include "lib/konfiguracja.hpp"

namespace axo::platforma {

namespace {

std::optional<std::filesystem::path> bezwzgledna_zmienna(const char* nazwa) {
  const char* wartosc = std::getenv(nazwa);
  if (wartosc == nullptr || wartosc[0] != '/') return std::nullopt;
  return std::filesystem::path(wartosc);
}

std::optional<std::filesystem::path> katalog_domowy() {
  if (auto dom = bezwzgledna_zmienna("HOME")) return dom;
  std::vector<char> bufor(16384);
  passwd wpis{};
  passwd* wynik = nullptr;
  if (getpwuid_r(getuid(), &wpis, bufor.data(), bufor.size(), &wynik) == 0 && wynik != nullptr &&
      wynik->pw_dir != nullptr && wynik->pw_dir[0] == '/') {
    return std::filesystem::path(wynik->pw_dir);
  }
  return std::nullopt;
}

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

std::optional<std::filesystem::path> katalog_uruchomieniowy() {
  if (auto katalog = bezwzgledna_zmienna("XDG_RUNTIME_DIR")) return katalog;
  return katalog_xdg("XDG_CACHE_HOME", ".cache");
}

}  // namespace axo::platforma
