#include "lib/skroty.hpp"

#include <algorithm>

#include "lib/pomocnik.hpp"
#include "platforma/aplikacja.hpp"

namespace axo {

std::string wiersz_rejestracji(const OpisSkrotu& skrot, const std::optional<std::string>& blad,
                               const std::string& uwaga) {
  std::string wiersz = "skrót " + std::string(skrot.tekst) + ": ";
  if (blad) return wiersz + "nie zarejestrowano (" + *blad + ")";
  wiersz += "zarejestrowany";
  if (!uwaga.empty()) wiersz += " (" + uwaga + ")";
  return wiersz;
}

DecyzjaOkna decyzja_okna(bool widoczne, bool zminimalizowane, bool aktywne) {
  return widoczne && !zminimalizowane && aktywne ? DecyzjaOkna::ukryj : DecyzjaOkna::pokaz;
}

void przelacz_okno_glowne(Aplikacja& aplikacja) {
  if (!aplikacja.okno_istnieje(kOknoGlowne)) return;
  // Each query is asked only when the previous one allows hiding, as a failing query must not
  // cost the others' time.
  const bool widoczne = aplikacja.czy_widoczne(kOknoGlowne);
  const bool zminimalizowane = widoczne && aplikacja.czy_zminimalizowane(kOknoGlowne);
  const bool aktywne = widoczne && !zminimalizowane && aplikacja.czy_aktywne(kOknoGlowne);
  if (decyzja_okna(widoczne, zminimalizowane, aktywne) == DecyzjaOkna::ukryj) {
    aplikacja.ukryj_okno(kOknoGlowne);
  } else {
    aplikacja.pokaz_okno_glowne();
  }
}

// The tray, the shortcuts and the command line open the helper windows through the same folded
// queues as the pages' own request, so a held key or repeated clicks never stack windows.
void uruchom_pomocnika(Aplikacja&) { otworz_pomocnika_w_tle(); }

void uruchom_przybornik(Aplikacja&) { przelacz_przybornik_w_tle(); }

void obsluz_skrot(Aplikacja& aplikacja, Skrot skrot, bool wcisniety) {
  if (!wcisniety) return;
  const auto stan = aplikacja.stan();
  if (stan && stan->wstrzymane.load()) return;
  switch (skrot) {
    case Skrot::okno:
      aplikacja.dopisz_do_dziennika("skrót: okno główne");
      przelacz_okno_glowne(aplikacja);
      return;
    case Skrot::pomocnik:
      uruchom_pomocnika(aplikacja);
      return;
  }
}

void obsluz_przekazanie(Aplikacja& aplikacja, const std::vector<std::string>& argumenty) {
  const auto jest = [&argumenty](std::string_view argument) {
    return std::find(argumenty.begin(), argumenty.end(), argument) != argumenty.end();
  };
  if (jest(kArgumentPrzelaczOkno)) {
    aplikacja.dopisz_do_dziennika("przekazanie: " + std::string(kArgumentPrzelaczOkno));
    przelacz_okno_glowne(aplikacja);
  } else if (jest(kArgumentPomocnik)) {
    uruchom_pomocnika(aplikacja);
  } else {
    aplikacja.pokaz_okno_glowne();
  }
}

}  // namespace axo
