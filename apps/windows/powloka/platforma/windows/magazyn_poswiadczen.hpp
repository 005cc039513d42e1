#pragma once
// The device record in the Windows Credential Manager: one generic credential of the signed-in
// user, named by the target ("Kelvra Axo/urzadzenie"), user name "Kelvra Axo", persisted on the
// local machine, holding the record's UTF-8 text (at most 2560 bytes). The store is named
// "menedzer-poswiadczen". Error texts ({kod} is GetLastError in decimal):
//   "Menedżer poświadczeń: odczyt nieudany (kod {kod})"
//   "Menedżer poświadczeń: uszkodzone poświadczenie"     (the stored bytes are not UTF-8)
//   "Menedżer poświadczeń: wartość za długa"              (over 2560 bytes; the store is untouched)
//   "Menedżer poświadczeń: zapis nieudany (kod {kod})"
//   "Menedżer poświadczeń: usunięcie nieudane (kod {kod})"
// Deleting a credential that does not exist is success.

#include <optional>
#include <string>
#include <variant>

#include "klucz/magazyn_klucza.hpp"

namespace axo {

class MenedzerPoswiadczen final : public MagazynKlucza {
 public:
  static constexpr std::size_t kNajwiekszaWartosc = 2560;

  explicit MenedzerPoswiadczen(std::string cel) : cel_(std::move(cel)) {}
  std::string nazwa() const override { return "menedzer-poswiadczen"; }
  std::variant<std::optional<std::string>, BladMagazynu> odczytaj() override;
  std::optional<BladMagazynu> zapisz(const std::string& tekst) override;
  std::optional<BladMagazynu> usun() override;

 private:
  std::string cel_;
};

}  // namespace axo
