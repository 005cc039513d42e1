#pragma once
// Encryption of credential secrets at rest: libsodium secretbox with a 32-byte key kept in a file
// of the data directory that only its owner may read. The key is created on first use.

#include <array>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace axo::rdzen::dane {

class Sejf {
 public:
  explicit Sejf(std::filesystem::path plik_klucza);
  Sejf(const Sejf&) = delete;
  Sejf& operator=(const Sejf&) = delete;
  ~Sejf();

  // Base64 of nonce and ciphertext. Throws BladApi E_CREDENTIAL_KEY_UNAVAILABLE without a key.
  std::string zaszyfruj(const std::string& jawny);
  // nullopt when the text was not sealed with this key (or is damaged).
  std::optional<std::string> odszyfruj(const std::string& zaszyfrowany);

 private:
  void wczytaj_klucz();  // under zamek_

  std::filesystem::path plik_;
  std::mutex zamek_;
  std::array<unsigned char, 32> klucz_{};
  bool wczytany_ = false;
};

}  // namespace axo::rdzen::dane
