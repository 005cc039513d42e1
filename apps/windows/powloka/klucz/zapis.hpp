#pragma once
// The device identity record kept in the key store.

#include <optional>
#include <string>

namespace axo {

struct Zapis {
  std::string klucz;  // 32-byte Ed25519 seed, standard Base64 with padding (44 characters)
  std::optional<std::string> deviceId;
  std::optional<std::string> nazwa;
  std::optional<std::string> poziom;
  std::string utworzono;  // e.g. 2026-03-01T08:05:09Z
};

}  // namespace axo
