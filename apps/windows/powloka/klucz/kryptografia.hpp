#pragma once
// Ed25519 (RFC 8032, pure), SHA-256 and Base64 (RFC 4648) through libsodium; random bytes from
// the system.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "klucz/bezpieczny_bufor.hpp"

namespace axo {

// Initialises libsodium once per process; safe from any thread. Throws std::runtime_error
// when the library cannot start (no usable random source).
void zapewnij_sodium();

// Standard alphabet with padding.
std::string base64(std::span<const std::uint8_t> bajty);
// URL-safe alphabet ("-" and "_"), no padding.
std::string base64_url(std::span<const std::uint8_t> bajty);
// Strict standard Base64: padding required, no white space, non-zero trailing bits rejected.
std::optional<BezpiecznyBufor> base64_dekoduj(std::string_view tekst);

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bajty);

// Fills `cel` from the system's cryptographic generator (platforma::losowe_bajty_systemu); throws
// std::runtime_error when it fails.
void losowe_bajty(std::span<std::uint8_t> cel);

inline constexpr std::size_t DLUGOSC_ZIARNA = 32;

// An Ed25519 key pair derived from a 32-byte seed. Lives for one operation; the seed and the
// expanded secret are wiped on destruction.
class KluczUrzadzenia {
 public:
  // `ziarno` must be exactly 32 bytes.
  explicit KluczUrzadzenia(std::span<const std::uint8_t> ziarno);

  const std::array<std::uint8_t, 32>& publiczny() const noexcept { return publiczny_; }
  std::string publiczny_base64() const { return base64(publiczny_); }
  std::array<std::uint8_t, 64> podpisz(std::string_view wiadomosc) const;

 private:
  BezpiecznyBufor tajny_;  // libsodium's 64-byte secret key: seed followed by the public key
  std::array<std::uint8_t, 32> publiczny_{};
};

}  // namespace axo
