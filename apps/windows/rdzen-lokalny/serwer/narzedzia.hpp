#pragma once
// Small helpers of the local core's server: encodings, hashes, random tokens and clock texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace axo::rdzen {

// Seconds since 1970 on the core's clock.
std::int64_t teraz_sekundy();
std::int64_t teraz_milisekundy();

// "2026-12-15T04:00:00Z" (or with milliseconds) in UTC.
std::string czas_iso(std::int64_t sekundy);
std::string czas_iso_ms(std::int64_t milisekundy);
// The HTTP date of RFC 7231 (IMF-fixdate), e.g. "Tue, 15 Dec 2026 04:00:00 GMT".
std::string data_http(std::int64_t sekundy);

std::string sha256_hex(std::string_view dane);
std::string base64_standard(std::string_view dane);
std::string base64_url(std::string_view dane);  // URL-safe alphabet, no padding
// Strict standard Base64 with padding; nullopt for anything else.
std::optional<std::string> z_base64_standard(std::string_view tekst);

// A random token of `bajty` bytes in URL-safe Base64 without padding.
std::string losowy_token(std::size_t bajty);
// A random identifier with a prefix, e.g. "urz-3f9c…" (ASCII letters, digits and "-").
std::string losowy_identyfikator(std::string_view przedrostek);

// Percent-decoding of a URL component; '+' stands for a space. nullopt for a broken escape.
std::optional<std::string> dekoduj_procenty(std::string_view tekst, bool plus_to_spacja);

bool poprawne_utf8(std::string_view tekst);

// Number of Unicode code points of valid UTF-8 text.
std::size_t liczba_znakow(std::string_view tekst);
// The first `ile` code points of valid UTF-8 text.
std::string poczatek_znakow(std::string_view tekst, std::size_t ile);

// Trims ASCII white space at both ends.
std::string przytnij(std::string_view tekst);

}  // namespace axo::rdzen
