/*
 * Loads, checks and stores the core address. Reading falls back to the built-in default whenever
 * the file gives no usable address, while a change requested at run time is validated first and
 * reports its errors. ustaw_adres_rdzenia ties the parts together: it normalises the new address,
 * compares it with the shared state and, under the settings lock, updates memory and then the
 * file.
 */
#include "lib/ustawienia.hpp"

#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

#include "klucz/utf8.hpp"
#include "lib/blad_polecenia.hpp"
#include "lib/stan.hpp"
#include "platforma/pliki.hpp"

namespace axo {

namespace {

constexpr std::string_view kBladPrzedrostka =
    "Adres rdzenia musi zaczynać się od http:// lub https://";
constexpr std::string_view kBladPostaci =
    "Adres rdzenia ma mieć postać http(s)://host[:port] bez ścieżki";

// The `coreUrl` of a settings text, or nullopt when the text is not a valid settings file
// (which also covers a duplicate `coreUrl` at the top level).
std::optional<std::optional<std::string>> odczytaj_adres(const std::string& tekst) {
  // The parsed object holds one value per key, so a duplicate can be seen only while parsing.
  // Depth is 1 inside the top-level object: in {"coreUrl":"a","x":{"coreUrl":"b"}} the second key
  // arrives at depth 2 and is not counted.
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
    // True keeps the value; the callback only observes.
    return true;
  };
  const nlohmann::json dokument =
      nlohmann::json::parse(tekst, sledz, /*allow_exceptions=*/false, /*ignore_comments=*/false);
  if (dokument.is_discarded() || duplikat || !dokument.is_object()) return std::nullopt;
  const auto adres = dokument.find("coreUrl");
  // The outer optional tells whether the file is valid, the inner one whether it names an address;
  // here it is valid but names none.
  if (adres == dokument.end()) return std::optional<std::string>{};
  if (!adres->is_string()) return std::nullopt;
  return std::optional<std::string>{adres->get<std::string>()};
}

}  // namespace

std::string domyslny_adres_rdzenia() { return AXO_DOMYSLNY_ADRES_RDZENIA; }

Ustawienia wczytaj_ustawienia(const std::filesystem::path& plik) {
  Ustawienia wynik{domyslny_adres_rdzenia()};
  const auto tekst = platforma::wczytaj_plik(plik);
  if (!tekst || !utf8::poprawny(*tekst)) return wynik;
  const auto adres = odczytaj_adres(*tekst);
  if (adres && *adres) wynik.coreUrl = **adres;
  return wynik;
}

std::string tekst_ustawien(const Ustawienia& ustawienia) {
  // Dumping the string alone adds the quotes and escapes. The `replace` handler writes U+FFFD for
  // invalid UTF-8, where the default handler would throw.
  const std::string wartosc = nlohmann::json(ustawienia.coreUrl)
                                  .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "{\n  \"coreUrl\": " + wartosc + "\n}";
}

std::optional<std::string> zapisz_ustawienia(const std::filesystem::path& plik,
                                             const Ustawienia& ustawienia) {
  std::error_code blad;
  // A directory that already exists is not an error here.
  std::filesystem::create_directories(plik.parent_path(), blad);
  if (blad) return "katalog ustawień: " + blad.message();
  if (const auto bladZapisu = platforma::zapisz_plik_atomowo(plik, tekst_ustawien(ustawienia))) {
    return "zapis ustawień: " + *bladZapisu;
  }
  return std::nullopt;
}

std::string sprawdz_adres_rdzenia(std::string_view adres) {
  // Trim Unicode white space from both ends.
  std::size_t poczatek = adres.size();
  // These start values mean "nothing found": for empty or all-blank input `poczatek` stays at the
  // size and `koniec` at 0, which gives an empty text below.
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
  // Validated before locking, so a rejected address changes neither memory nor file.
  std::string nowy = sprawdz_adres_rdzenia(adres);
  // Held through the write, so two concurrent changes reach memory and the file in the same order.
  std::lock_guard blokada(stan.ustawienia.blokada);
  if (stan.ustawienia.wartosc.coreUrl == nowy) return nowy;
  stan.ustawienia.wartosc.coreUrl = nowy;
  if (const auto blad = zapisz_ustawienia(stan.sciezka_ustawien, stan.ustawienia.wartosc)) {
    throw BladPolecenia(*blad);
  }
  return nowy;
}

}  // namespace axo
