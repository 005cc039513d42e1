/*
 * Builds log lines and appends them to the log file, and cleans text from the interface so that
 * one entry stays on one line.
 */
#include "lib/dziennik.hpp"

#include <algorithm>
#include <system_error>

#include "klucz/utf8.hpp"
#include "platforma/pliki.hpp"

namespace axo {

std::string wiersz_dziennika(std::chrono::system_clock::time_point czas, std::string_view tekst) {
  const auto sekundy =
      std::chrono::duration_cast<std::chrono::seconds>(czas.time_since_epoch()).count();
  std::string wiersz = std::to_string(sekundy < 0 ? 0 : sekundy);
  // The 2 is for the space and the line feed.
  wiersz.reserve(wiersz.size() + tekst.size() + 2);
  wiersz += ' ';
  wiersz += tekst;
  wiersz += '\n';
  return wiersz;
}

void dopisz_do_dziennika(const std::filesystem::path& plik, std::string_view tekst) {
  dopisz_do_dziennika(plik, tekst, std::chrono::system_clock::now());
}

void dopisz_do_dziennika(const std::filesystem::path& plik, std::string_view tekst,
                         std::chrono::system_clock::time_point czas) {
  std::error_code pominiety;
  std::filesystem::create_directories(plik.parent_path(), pominiety);
  // One append of the whole line, so concurrent entries never cut into each other.
  platforma::dopisz_do_pliku(plik, wiersz_dziennika(czas, tekst));
}

std::string oczysc_wiersz_interfejsu(std::string_view wiersz) {
  constexpr std::size_t kNajwiecejZnakow = 300;
  std::string wynik;
  // A code point takes at most four bytes in UTF-8, so 300 of them never need more than 1200.
  wynik.reserve(std::min(wiersz.size(), kNajwiecejZnakow * 4));
  std::size_t znakow = 0;
  for (std::size_t i = 0; i < wiersz.size() && znakow < kNajwiecejZnakow;) {
    const utf8::Znak z = utf8::dekoduj(wiersz, i);
    i += z.dlugosc;
    // Skipped characters do not count towards the 300. kNiepoprawny lies above both ranges, so a
    // malformed byte gets through to be replaced below.
    if (z.kod <= 0x1F || (z.kod >= 0x7F && z.kod <= 0x9F)) continue;
    utf8::dopisz(wynik, z.kod == utf8::kNiepoprawny ? char32_t{0xFFFD} : z.kod);
    ++znakow;
  }
  return wynik;
}

}  // namespace axo
