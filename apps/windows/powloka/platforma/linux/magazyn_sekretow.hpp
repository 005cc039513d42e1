#pragma once
// The device record in the Secret Service (gnome-keyring, KWallet …) through libsecret.
//
// One item in the default collection, found by the schema "pl.kelvra.axo.windows.Urzadzenie"
// with the attribute `cel` = the target name, labelled
// "Klucz urządzenia Kelvra Axo (Ed25519) i identyfikator z parowania". The store is named
// "usluga-sekretow". Error texts:
//   "Usługa sekretów: odczyt nieudany (<library message>)"
//   "Usługa sekretów: uszkodzone poświadczenie"        (the stored bytes are not UTF-8)
//   "Usługa sekretów: wartość za długa"                 (over 2560 bytes; the store is untouched)
//   "Usługa sekretów: zapis nieudany (<library message>)"
//   "Usługa sekretów: usunięcie nieudane (<library message>)"
// Nothing talks to D-Bus before the first operation.

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "klucz/magazyn_klucza.hpp"

namespace axo {

class MagazynSekretow final : public MagazynKlucza {
 public:
  explicit MagazynSekretow(std::string cel) : cel_(std::move(cel)) {}
  std::string nazwa() const override { return "usluga-sekretow"; }
  std::variant<std::optional<std::string>, BladMagazynu> odczytaj() override;
  std::optional<BladMagazynu> zapisz(const std::string& tekst) override;
  std::optional<BladMagazynu> usun() override;

 private:
  std::string cel_;
};

}  // namespace axo
