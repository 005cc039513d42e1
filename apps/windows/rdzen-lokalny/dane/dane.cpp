#include "dane.hpp"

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

}  // namespace axo::rdzen
