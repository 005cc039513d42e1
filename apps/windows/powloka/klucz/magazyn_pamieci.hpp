#pragma once
// A key store in memory, for tests: holds raw bytes like the system store, checks them the same
// way, and can be told to fail its next operations.

#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "klucz/magazyn_klucza.hpp"

namespace axo {

// Largest record text a key store accepts, in bytes.
inline constexpr std::size_t NAJWIEKSZY_ZAPIS = 2560;

class MagazynPamieci final : public MagazynKlucza {
 public:
  std::string nazwa() const override { return "pamiec"; }
  std::variant<std::optional<std::string>, BladMagazynu> odczytaj() override;
  std::optional<BladMagazynu> zapisz(const std::string& tekst) override;
  std::optional<BladMagazynu> usun() override;

  // Puts raw bytes in place of the record, bypassing every check (to model a damaged item).
  void podloz(std::optional<std::string> bajty);
  // The stored bytes as they are.
  std::optional<std::string> zawartosc() const;
  // Makes every later operation fail with `tekst` until called with nullopt.
  void ustaw_awarie(std::optional<std::string> tekst);
  // How many times odczytaj reached the stored bytes.
  int liczba_odczytow() const;

 private:
  mutable std::mutex blokada_;
  std::optional<std::string> bajty_;
  std::optional<std::string> awaria_;
  int odczyty_ = 0;
};

}  // namespace axo
