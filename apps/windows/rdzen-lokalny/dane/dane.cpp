/*
 * Gathers the route groups of the data module into one list and offers the rest of the server a
 * short way to write audit entries.
 */
#include "dane.hpp"

#include "narzedzia.hpp"
#include "trasy.hpp"

namespace axo::rdzen {

void zarejestruj_trasy_danych(std::vector<Trasa>& trasy, Baza& baza, Publikator& publikator,
                              const std::filesystem::path& katalog_danych) {
  dane::trasy_przegladu(trasy, baza, publikator);
  dane::trasy_autonomii(trasy, baza, publikator);
  dane::trasy_audytu_i_pamieci(trasy, baza, publikator);
  dane::trasy_poczty(trasy, baza, publikator);
  dane::trasy_dostepow(trasy, baza, publikator, katalog_danych);
  dane::trasy_wydan(trasy, katalog_danych);
}

std::int64_t dopisz_do_audytu(Baza& baza, std::int64_t teraz, const std::string& aktor,
                              const std::string& czynnosc, const std::string& poziom,
                              const std::string& wynik) {
  // The remaining fields keep their defaults, so such an entry is stored as not undoable, with
  // NULL undo data.
  return dane::zapisz_audyt(baza, teraz, dane::WpisAudytu(aktor, czynnosc, poziom, wynik));
}

}  // namespace axo::rdzen
