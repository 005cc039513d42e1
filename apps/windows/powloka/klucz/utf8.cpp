#include "klucz/utf8.hpp"

#include <cstdint>

namespace axo {

namespace {

// Decodes one scalar value at `i`; returns its length, or 0 when the bytes there are malformed.
std::size_t dekoduj(std::string_view t, std::size_t i, char32_t& znak) {
  const auto bajt = [&](std::size_t k) { return static_cast<std::uint8_t>(t[k]); };
  const std::uint8_t b0 = bajt(i);
  std::size_t dlugosc = 0;
  char32_t minimum = 0;
  if (b0 < 0x80) {
    znak = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    dlugosc = 2, znak = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    dlugosc = 3, znak = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    dlugosc = 4, znak = b0 & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (i + dlugosc > t.size()) return 0;
  for (std::size_t k = 1; k < dlugosc; ++k) {
    const std::uint8_t b = bajt(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    znak = (znak << 6) | (b & 0x3F);
  }
  if (znak < minimum || znak > 0x10FFFF || (znak >= 0xD800 && znak <= 0xDFFF)) return 0;
  return dlugosc;
}

}  // namespace

bool poprawne_utf8(std::string_view tekst) {
  char32_t znak = 0;
  for (std::size_t i = 0; i < tekst.size();) {
    const std::size_t n = dekoduj(tekst, i, znak);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::optional<std::vector<char32_t>> znaki_utf8(std::string_view tekst) {
  std::vector<char32_t> wynik;
  char32_t znak = 0;
  for (std::size_t i = 0; i < tekst.size();) {
    const std::size_t n = dekoduj(tekst, i, znak);
    if (n == 0) return std::nullopt;
    wynik.push_back(znak);
    i += n;
  }
  return wynik;
}

std::string pierwsze_znaki(std::string_view tekst, std::size_t ile) {
  char32_t znak = 0;
  std::size_t i = 0;
  for (std::size_t policzone = 0; i < tekst.size() && policzone < ile; ++policzone) {
    const std::size_t n = dekoduj(tekst, i, znak);
    i += n == 0 ? 1 : n;
  }
  return std::string(tekst.substr(0, i));
}

bool bialy_znak(char32_t z) {
  return (z >= 0x09 && z <= 0x0D) || z == 0x20 || z == 0x85 || z == 0xA0 || z == 0x1680 ||
         (z >= 0x2000 && z <= 0x200A) || z == 0x2028 || z == 0x2029 || z == 0x202F || z == 0x205F ||
         z == 0x3000;
}

}  // namespace axo
