#pragma once
// The canonical texts the device signs: the HTTP request text (7 lines), the realtime challenge
// text (3 lines) and the confirmation text (5 lines), joined by single line feeds.

#include <cstdint>
#include <string>
#include <string_view>

namespace axo {

inline constexpr std::string_view NAGLOWEK_ZADANIA = "KELVRA-AXO-V1";
inline constexpr std::string_view NAGLOWEK_WYZWANIA = "KELVRA-AXO-WS-V1";
inline constexpr std::string_view NAGLOWEK_POTWIERDZENIA = "KELVRA-AXO-CONFIRM-V1";

// True for exactly the three protocol shapes: the first line names the text and the number of
// pieces between line feeds (an empty piece after a final line feed counts) matches it.
bool tekst_protokolu(std::string_view tekst);

// The request text: header, method (already upper-cased), target, body hash, timestamp, nonce,
// device identifier.
std::string tekst_zadania(std::string_view metoda, std::string_view cel,
                          std::string_view skrot_ciala, std::int64_t znacznik,
                          std::string_view nonce, std::string_view urzadzenie);

// The realtime challenge text: header, the core's nonce, the device identifier.
std::string tekst_wyzwania(std::string_view nonce, std::string_view urzadzenie);

// 24 random bytes in URL-safe Base64 without padding (32 characters).
std::string nowy_nonce();

}  // namespace axo
