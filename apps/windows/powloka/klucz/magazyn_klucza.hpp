#pragma once
// Key store: where the device's identity record lives. The Linux backend keeps it in the
// Secret Service; unit tests use an in-memory store.

#include <optional>
#include <string>
#include <variant>

namespace axo {

// Outcome of an operation that may fail with a Polish error text.
struct BladMagazynu {
  std::string tekst;
};

class MagazynKlucza {
 public:
  virtual ~MagazynKlucza() = default;
  // The store's own name, reported to the interface as `ochronaKlucza`.
  virtual std::string nazwa() const = 0;
  // No record (nullopt), the record text, or an error text.
  virtual std::variant<std::optional<std::string>, BladMagazynu> odczytaj() = 0;
  // Creates or replaces the record; nullopt means done.
  virtual std::optional<BladMagazynu> zapisz(const std::string& tekst) = 0;
  // Done also when there was nothing to delete.
  virtual std::optional<BladMagazynu> usun() = 0;
};

}  // namespace axo
