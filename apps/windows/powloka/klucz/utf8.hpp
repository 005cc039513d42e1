#pragma once
// UTF-8 decoding and the Unicode White_Space property, for texts that arrive from outside
// (settings, log lines, key records, core answers).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace axo::utf8 {

// One decoded code point and its byte length in the text. A byte that does not start a valid
// sequence decodes as `kNiepoprawny` with length 1.
struct Znak {
  char32_t kod;
  std::size_t dlugosc;
};

inline constexpr char32_t kNiepoprawny = 0xFFFFFFFF;

// Decodes the code point starting at `od` (which must be inside `tekst`). Strict: overlong
// forms, surrogates and values above U+10FFFF are not valid.
Znak dekoduj(std::string_view tekst, std::size_t od);

// Whether the whole text is valid UTF-8.
bool poprawny(std::string_view tekst);

// Unicode scalar values of a well-formed text; nullopt for malformed UTF-8.
std::optional<std::vector<char32_t>> znaki(std::string_view tekst);

// The first `ile` code points of a text (a malformed byte counts as one).
std::string pierwsze(std::string_view tekst, std::size_t ile);

// The Unicode White_Space property (ASCII tab, line feed, vertical tab, form feed, carriage
// return and space, and U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F,
// U+3000).
bool bialy_znak(char32_t kod);

// Appends the UTF-8 form of `kod` to `cel`.
void dopisz(std::string& cel, char32_t kod);

}  // namespace axo::utf8
