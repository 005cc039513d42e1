#pragma once
// UTF-8 checks shared by the key store, the record and the native core request.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace axo {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool poprawne_utf8(std::string_view tekst);

// Unicode scalar values of a well-formed text; nullopt for malformed UTF-8.
std::optional<std::vector<char32_t>> znaki_utf8(std::string_view tekst);

// The first `ile` scalar values of a well-formed text.
std::string pierwsze_znaki(std::string_view tekst, std::size_t ile);

// Characters with the Unicode White_Space property.
bool bialy_znak(char32_t znak);

}  // namespace axo
