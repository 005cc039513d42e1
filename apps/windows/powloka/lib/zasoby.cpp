/*
 * Turns a request path into a file of the interface directory, names its MIME type and builds what
 * a document carries: its policy and its block of ready answers. rozwiaz_zasob first checks the
 * percent-decoded path as text and asks the file system only afterwards, so a name refused as text
 * never touches the disk. czy_dokument relies on typ_mime, so the table there also decides what
 * counts as a document. The functions share no mutable state.
 */
#include "lib/zasoby.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>
#include <utility>

#include "lib/blad_polecenia.hpp"
#include "lib/konfiguracja.hpp"
#include "lib/ustawienia.hpp"

namespace axo {

namespace {

int wartosc_szesnastkowa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes `tekst`; false on a malformed escape or an encoded NUL.
bool zdekoduj_procenty(std::string_view tekst, std::string& wynik) {
  wynik.clear();
  for (std::size_t i = 0; i < tekst.size(); ++i) {
    if (tekst[i] != '%') {
      wynik += tekst[i];
      continue;
    }
    // Two characters must follow the percent sign: for "%41" i + 2 is 2 and the size 3, while "%4"
    // has size 2 and fails.
    if (i + 2 >= tekst.size()) return false;
    const int a = wartosc_szesnastkowa(tekst[i + 1]);
    const int b = wartosc_szesnastkowa(tekst[i + 2]);
    if (a < 0 || b < 0 || (a == 0 && b == 0)) return false;
    // Decoding is a single pass: "%2e" gives 2 * 16 + 14 = 46, a dot, while "%252e" ends as the
    // text "%2e".
    wynik += static_cast<char>(a * 16 + b);
    i += 2;
  }
  return true;
}

// Compares whole path components, not characters, so /a/bc is not inside /a/b. Both paths must
// already be canonical, because links and ".." are not resolved here.
bool wewnatrz(const std::filesystem::path& katalog, const std::filesystem::path& plik) {
  auto k = katalog.begin();
  auto p = plik.begin();
  for (; k != katalog.end(); ++k, ++p) {
    if (k->empty()) continue;  // trailing separator of the directory
    if (p == plik.end() || *k != *p) return false;
  }
  return true;
}

}  // namespace

ZasobAplikacji rozwiaz_zasob(const std::filesystem::path& katalog, std::string_view sciezka) {
  const ZasobAplikacji odmowa{ZasobAplikacji::Wynik::odmowa, {}};
  const ZasobAplikacji brak{ZasobAplikacji::Wynik::brak, {}};

  std::string zdekodowana;
  if (!zdekoduj_procenty(sciezka, zdekodowana)) return odmowa;
  // Tested after decoding, so "%5c" is caught like a plain backslash; the NUL test catches one
  // that arrived unescaped.
  if (zdekodowana.find('\\') != std::string::npos || zdekodowana.find('\0') != std::string::npos) {
    return odmowa;
  }
  // Only a leading "/" may stand before the first segment; "//x" would be an absolute path.
  std::string_view wzgledna = zdekodowana;
  if (wzgledna.starts_with('/')) wzgledna.remove_prefix(1);
  if (wzgledna.starts_with('/')) return odmowa;
  // Only a segment equal to ".." is refused: "a/../b" fails at its second segment, "a..b" passes.
  // The loop ends because the last segment sets poczatek to size + 1.
  for (std::size_t poczatek = 0; poczatek <= wzgledna.size();) {
    std::size_t koniec = wzgledna.find('/', poczatek);
    if (koniec == std::string_view::npos) koniec = wzgledna.size();
    if (wzgledna.substr(poczatek, koniec - poczatek) == "..") return odmowa;
    poczatek = koniec + 1;
  }
  std::filesystem::path wzgledny{std::string(wzgledna)};
  if (wzgledny.empty()) wzgledny = "index.html";
  if (wzgledny.is_absolute()) return odmowa;

  std::error_code blad;
  const auto korzen = std::filesystem::canonical(katalog, blad);
  if (blad) return brak;
  // Accepts a path whose tail does not exist, so a missing file still gets the containment check
  // and then ends as brak. Links in the existing part are resolved before wewnatrz compares.
  const auto plik = std::filesystem::weakly_canonical(korzen / wzgledny, blad);
  if (blad) return brak;
  if (!wewnatrz(korzen, plik)) return odmowa;
  if (!std::filesystem::is_regular_file(plik, blad)) return brak;
  return {ZasobAplikacji::Wynik::plik, plik};
}

// The returned view points at string literals, so it stays valid after the call. Only the last
// extension counts: "app.js.map" is looked up as ".map".
std::string_view typ_mime(const std::filesystem::path& plik) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kTypy{{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".json", "application/json"},
      {".map", "application/json"},  // source maps of the bundled modules
      {".txt", "text/plain"},
      {".webp", "image/webp"},
  }};
  std::string rozszerzenie = plik.extension().string();
  // The unsigned char parameter matters, as std::tolower is undefined for negative char values.
  std::transform(rozszerzenie.begin(), rozszerzenie.end(), rozszerzenie.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [koncowka, typ] : kTypy) {
    if (koncowka == rozszerzenie) return typ;
  }
  return "application/octet-stream";
}

bool czy_dokument(const std::filesystem::path& plik) { return typ_mime(plik) == "text/html"; }

std::string polityka_tresci(std::string_view adres_rdzenia) {
  std::string polaczenia = "connect-src 'self' " + std::string(kSchematAplikacji) + ":";
  std::string adres;
  try {
    adres = sprawdz_adres_rdzenia(adres_rdzenia);
  } catch (const BladPolecenia&) {
    adres.clear();
  }
  // The address becomes part of the policy text, where a space or semicolon would begin another
  // source or directive, so one character outside this list drops the whole address.
  const bool bezpieczny =
      !adres.empty() && std::all_of(adres.begin(), adres.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '/' || c == '[' ||
               c == ']' || c == '_' || c == '%';
      });
  if (bezpieczny) {
    const bool tls = adres.starts_with("https://");
    const std::string_view host = std::string_view(adres).substr(tls ? 8 : 7);
    polaczenia += " " + adres + (tls ? " wss://" : " ws://") + std::string(host);
  }
  return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data:; font-src 'self' data:; " +
         polaczenia + "; base-uri 'none'; form-action 'self'";
}

std::string z_odpowiedziami(std::string dokument, std::string_view odpowiedzi) {
  const auto koniec_naglowka = dokument.find("</head>");
  if (koniec_naglowka == std::string::npos) return dokument;
  std::string blok =
      R"(<script type="application/json" id=")" + std::string(kIdOdpowiedzi) + R"(">)";
  // In valid JSON "<" can stand only inside a string, where the escape means the same character,
  // so the parsed answers do not change.
  for (const char c : odpowiedzi) {
    if (c == '<') {
      blok += "\\u003c";
    } else {
      blok += c;
    }
  }
  blok += "</script>";
  dokument.insert(koniec_naglowka, blok);
  return dokument;
}

}  // namespace axo
