#include "lib/ustawienia.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

#include "lib/blad_polecenia.hpp"
#include "lib/stan.hpp"
#include "klucz/utf8.hpp"

namespace axo {

namespace {

constexpr std::string_view kBladPrzedrostka =
    "Adres rdzenia musi zaczynać się od http:// lub https://";
constexpr std::string_view kBladPostaci =
    "Adres rdzenia ma mieć postać http(s)://host[:port] bez ścieżki";

std::optional<std::string> wczytaj_plik(const std::filesystem::path& plik) {
  const int fd = open(plik.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> tekst;
  struct stat opis {};
  if (fstat(fd, &opis) == 0 && S_ISREG(opis.st_mode)) {
    tekst.emplace();
    char bufor[8192];
    for (;;) {
      const ssize_t n = read(fd, bufor, sizeof bufor);
      if (n > 0) {
        tekst->append(bufor, static_cast<std::size_t>(n));
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        tekst.reset();
        break;
      }
    }
  }
  close(fd);
  return tekst;
}

// The `coreUrl` of a settings text, or nullopt when the text is not a valid settings file
// (which also covers a duplicate `coreUrl` at the top level).
std::optional<std::optional<std::string>> odczytaj_adres(const std::string& tekst) {
  int glebokosc = 0;
  int wystapienia = 0;
  bool duplikat = false;
  const nlohmann::json::parser_callback_t sledz = [&](int, nlohmann::json::parse_event_t zdarzenie,
                                                      nlohmann::json& wartosc) {
    using Z = nlohmann::json::parse_event_t;
    if (zdarzenie == Z::object_start || zdarzenie == Z::array_start) ++glebokosc;
    if (zdarzenie == Z::object_end || zdarzenie == Z::array_end) --glebokosc;
    if (zdarzenie == Z::key && glebokosc == 1 && wartosc.is_string() &&
        wartosc.get_ref<const std::string&>() == "coreUrl") {
      if (++wystapienia > 1) duplikat = true;
    }
    return true;
  };
  const nlohmann::json dokument =
      nlohmann::json::parse(tekst, sledz, /*allow_exceptions=*/false, /*ignore_comments=*/false);
  if (dokument.is_discarded() || duplikat || !dokument.is_object()) return std::nullopt;
  const auto adres = dokument.find("coreUrl");
  if (adres == dokument.end()) return std::optional<std::string>{};
  if (!adres->is_string()) return std::nullopt;
  return std::optional<std::string>{adres->get<std::string>()};
}

std::string tekst_bledu(int numer) {
  return std::error_code(numer, std::generic_category()).message();
}

// Writes `tekst` to `plik` through a temporary file in the same directory and a rename, so a
// reader sees either the old file or the new one whole. Gives the system error text on failure.
std::optional<std::string> zapisz_atomowo(const std::filesystem::path& plik,
                                          const std::string& tekst) {
  std::string wzor = plik.string() + ".XXXXXX";
  const int fd = mkostemp(wzor.data(), O_CLOEXEC);
  if (fd < 0) return tekst_bledu(errno);
  const std::string tymczasowy = wzor;
  int blad = 0;
  std::size_t zapisano = 0;
  while (blad == 0 && zapisano < tekst.size()) {
    const ssize_t n = write(fd, tekst.data() + zapisano, tekst.size() - zapisano);
    if (n < 0) {
      if (errno != EINTR) blad = errno;
    } else {
      zapisano += static_cast<std::size_t>(n);
    }
  }
  if (blad == 0 && fchmod(fd, 0644) != 0) blad = errno;
  if (blad == 0 && fsync(fd) != 0) blad = errno;
  if (close(fd) != 0 && blad == 0) blad = errno;
  if (blad == 0 && rename(tymczasowy.c_str(), plik.c_str()) != 0) blad = errno;
  if (blad != 0) {
    unlink(tymczasowy.c_str());
    return tekst_bledu(blad);
  }
  return std::nullopt;
}

}  // namespace

std::string domyslny_adres_rdzenia() { return AXO_DOMYSLNY_ADRES_RDZENIA; }

Ustawienia wczytaj_ustawienia(const std::filesystem::path& plik) {
  Ustawienia wynik{domyslny_adres_rdzenia()};
  const auto tekst = wczytaj_plik(plik);
  if (!tekst || !utf8::poprawny(*tekst)) return wynik;
  const auto adres = odczytaj_adres(*tekst);
  if (adres && *adres) wynik.coreUrl = **adres;
  return wynik;
}

std::string tekst_ustawien(const Ustawienia& ustawienia) {
  const std::string wartosc = nlohmann::json(ustawienia.coreUrl)
                                  .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "{\n  \"coreUrl\": " + wartosc + "\n}";
}

std::optional<std::string> zapisz_ustawienia(const std::filesystem::path& plik,
                                             const Ustawienia& ustawienia) {
  std::error_code blad;
  std::filesystem::create_directories(plik.parent_path(), blad);
  if (blad) return "katalog ustawień: " + blad.message();
  if (const auto bladZapisu = zapisz_atomowo(plik, tekst_ustawien(ustawienia))) {
    return "zapis ustawień: " + *bladZapisu;
  }
  return std::nullopt;
}

std::string sprawdz_adres_rdzenia(std::string_view adres) {
  // Trim Unicode white space from both ends.
  std::size_t poczatek = adres.size();
  std::size_t koniec = 0;
  for (std::size_t i = 0; i < adres.size();) {
    const utf8::Znak z = utf8::dekoduj(adres, i);
    if (!utf8::bialy_znak(z.kod)) {
      if (poczatek == adres.size()) poczatek = i;
      koniec = i + z.dlugosc;
    }
    i += z.dlugosc;
  }
  std::string_view tekst = poczatek < koniec ? adres.substr(poczatek, koniec - poczatek) : "";
  while (!tekst.empty() && tekst.back() == '/') tekst.remove_suffix(1);
  if (tekst.empty()) throw BladPolecenia(std::string(kBladPrzedrostka));

  std::string_view reszta;
  if (tekst.starts_with("https://")) {
    reszta = tekst.substr(8);
  } else if (tekst.starts_with("http://")) {
    reszta = tekst.substr(7);
  } else {
    throw BladPolecenia(std::string(kBladPrzedrostka));
  }

  bool zla_postac = reszta.empty();
  for (std::size_t i = 0; i < reszta.size() && !zla_postac;) {
    const utf8::Znak z = utf8::dekoduj(reszta, i);
    zla_postac = z.kod == '/' || z.kod == '@' || utf8::bialy_znak(z.kod);
    i += z.dlugosc;
  }
  if (zla_postac) throw BladPolecenia(std::string(kBladPostaci));
  return std::string(tekst);
}

std::string ustaw_adres_rdzenia(Stan& stan, std::string_view adres) {
  std::string nowy = sprawdz_adres_rdzenia(adres);
  std::lock_guard blokada(stan.ustawienia.blokada);
  if (stan.ustawienia.wartosc.coreUrl == nowy) return nowy;
  stan.ustawienia.wartosc.coreUrl = nowy;
  if (const auto blad = zapisz_ustawienia(stan.sciezka_ustawien, stan.ustawienia.wartosc)) {
    throw BladPolecenia(*blad);
  }
  return nowy;
}

}  // namespace axo
