/*
 * Holds one record as raw bytes and reproduces the failures a user of a key store must handle: a
 * failure text that has been set, an oversized record and bytes that are not UTF-8. Each method
 * that touches the members takes the same mutex, so a test may change the state while another
 * thread reads.
 */
#include "klucz/magazyn_pamieci.hpp"

#include "klucz/bezpieczny_bufor.hpp"
#include "klucz/utf8.hpp"

namespace axo {

std::variant<std::optional<std::string>, BladMagazynu> MagazynPamieci::odczytaj() {
  std::lock_guard lock(blokada_);
  if (awaria_) return BladMagazynu{"Pamięć: odczyt nieudany (" + *awaria_ + ")"};
  // A failure that has been set is not counted, but a read that finds nothing or damaged bytes is.
  ++odczyty_;
  if (!bajty_) return std::optional<std::string>{};
  if (!utf8::poprawny(*bajty_)) return BladMagazynu{"Pamięć: uszkodzone poświadczenie"};
  return std::optional<std::string>{*bajty_};
}

std::optional<BladMagazynu> MagazynPamieci::zapisz(const std::string& tekst) {
  // 2560 bytes pass and 2561 are refused, leaving the old record in place.
  if (tekst.size() > NAJWIEKSZY_ZAPIS) return BladMagazynu{"Pamięć: wartość za długa"};
  std::lock_guard lock(blokada_);
  if (awaria_) return BladMagazynu{"Pamięć: zapis nieudany (" + *awaria_ + ")"};
  // Wiped before the assignment, which may free the old allocation with its contents.
  if (bajty_) wymaz(*bajty_);
  bajty_ = tekst;
  return std::nullopt;
}

std::optional<BladMagazynu> MagazynPamieci::usun() {
  std::lock_guard lock(blokada_);
  if (awaria_) return BladMagazynu{"Pamięć: usunięcie nieudane (" + *awaria_ + ")"};
  if (bajty_) wymaz(*bajty_);
  bajty_.reset();
  return std::nullopt;
}

void MagazynPamieci::podloz(std::optional<std::string> bajty) {
  std::lock_guard lock(blokada_);
  if (bajty_) wymaz(*bajty_);
  bajty_ = std::move(bajty);
}

std::optional<std::string> MagazynPamieci::zawartosc() const {
  std::lock_guard lock(blokada_);
  return bajty_;
}

void MagazynPamieci::ustaw_awarie(std::optional<std::string> tekst) {
  std::lock_guard lock(blokada_);
  awaria_ = std::move(tekst);
}

int MagazynPamieci::liczba_odczytow() const {
  std::lock_guard lock(blokada_);
  return odczyty_;
}

}  // namespace axo
