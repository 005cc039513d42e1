/*
 * Decodes and encodes UTF-8 one code point at a time. dekoduj does all the checking; poprawny,
 * znaki and pierwsze walk a text by adding the length it returns. A malformed sequence has length
 * 1, so each walk moves forward and ends. The first two stop at such a sequence, while pierwsze
 * counts it as a character.
 */
#include "klucz/utf8.hpp"

namespace axo::utf8 {

namespace {

bool kontynuacja(unsigned char bajt) { return (bajt & 0xC0) == 0x80; }

}  // namespace

// `od` must lie inside the text, because the first byte is read without a check.
Znak dekoduj(std::string_view tekst, std::size_t od) {
  const auto bajt = [&](std::size_t i) { return static_cast<unsigned char>(tekst[od + i]); };
  const std::size_t zostalo = tekst.size() - od;
  const unsigned char b0 = bajt(0);
  if (b0 < 0x80) return {b0, 1};

  std::size_t dlugosc = 0;
  char32_t kod = 0;
  char32_t najmniejszy = 0;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII; bytes above
  // 0xF4 would pass 0x10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    dlugosc = 2;
    kod = b0 & 0x1F;
    najmniejszy = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    dlugosc = 3;
    kod = b0 & 0x0F;
    najmniejszy = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    dlugosc = 4;
    kod = b0 & 0x07;
    najmniejszy = 0x10000;
  } else {
    return {kNiepoprawny, 1};
  }
  // Must come before the loop, which would otherwise read past the end of a cut-off sequence.
  if (zostalo < dlugosc) return {kNiepoprawny, 1};
  for (std::size_t i = 1; i < dlugosc; ++i) {
    if (!kontynuacja(bajt(i))) return {kNiepoprawny, 1};
    // Each continuation byte adds six bits: C5 82 gives 0x05, then 0x142.
    kod = (kod << 6) | (bajt(i) & 0x3F);
  }
  // Rejects overlong forms (E0 80 80 gives 0, below 0x800) and surrogates (ED A0 80 gives 0xD800).
  if (kod < najmniejszy || kod > 0x10FFFF || (kod >= 0xD800 && kod <= 0xDFFF)) {
    return {kNiepoprawny, 1};
  }
  return {kod, dlugosc};
}

bool poprawny(std::string_view tekst) {
  for (std::size_t i = 0; i < tekst.size();) {
    const Znak z = dekoduj(tekst, i);
    if (z.kod == kNiepoprawny) return false;
    i += z.dlugosc;
  }
  return true;
}

std::optional<std::vector<char32_t>> znaki(std::string_view tekst) {
  std::vector<char32_t> wynik;
  for (std::size_t i = 0; i < tekst.size();) {
    const Znak z = dekoduj(tekst, i);
    if (z.kod == kNiepoprawny) return std::nullopt;
    wynik.push_back(z.kod);
    i += z.dlugosc;
  }
  return wynik;
}

std::string pierwsze(std::string_view tekst, std::size_t ile) {
  std::size_t i = 0;
  for (std::size_t policzone = 0; i < tekst.size() && policzone < ile; ++policzone) {
    // Malformed bytes are copied unchanged, so the result is valid UTF-8 only if the input was.
    i += dekoduj(tekst, i).dlugosc;
  }
  return std::string(tekst.substr(0, i));
}

bool bialy_znak(char32_t kod) {
  // A fixed list of Unicode white space, independent of the locale; the zero-width space 0x200B is
  // not in it.
  return (kod >= 0x09 && kod <= 0x0D) || kod == 0x20 || kod == 0x85 || kod == 0xA0 ||
         kod == 0x1680 || (kod >= 0x2000 && kod <= 0x200A) || kod == 0x2028 || kod == 0x2029 ||
         kod == 0x202F || kod == 0x205F || kod == 0x3000;
}

// Expects a valid code point, as it makes no check of its own. For example, 0x20AC takes the
// three-byte branch and appends E2 82 AC.
void dopisz(std::string& cel, char32_t kod) {
  if (kod < 0x80) {
    cel += static_cast<char>(kod);
  } else if (kod < 0x800) {
    cel += static_cast<char>(0xC0 | (kod >> 6));
    cel += static_cast<char>(0x80 | (kod & 0x3F));
  } else if (kod < 0x10000) {
    cel += static_cast<char>(0xE0 | (kod >> 12));
    cel += static_cast<char>(0x80 | ((kod >> 6) & 0x3F));
    cel += static_cast<char>(0x80 | (kod & 0x3F));
  } else {
    cel += static_cast<char>(0xF0 | (kod >> 18));
    cel += static_cast<char>(0x80 | ((kod >> 12) & 0x3F));
    cel += static_cast<char>(0x80 | ((kod >> 6) & 0x3F));
    cel += static_cast<char>(0x80 | (kod & 0x3F));
  }
}

}  // namespace axo::utf8
