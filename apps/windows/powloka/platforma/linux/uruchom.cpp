#include "platforma/uruchom.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "lib/biblioteka_curl.hpp"
#include "lib/fazy_startu.hpp"
#include "lib/konfiguracja.hpp"
#include "lib/skroty.hpp"
#include "lib/uruchomienie.hpp"
#include "platforma/jedna_instancja.hpp"
#include "platforma/linux/aplikacja_gtk.hpp"
#include "platforma/linux/skroty_linux.hpp"

namespace axo::platforma {

namespace {

int blad_uruchomienia(const std::string& tekst) {
  std::fprintf(stderr, "błąd uruchomienia aplikacji %s: %s\n", std::string(kNazwaProduktu).c_str(),
               tekst.c_str());
  return 1;
}

}  // namespace

int uruchom_aplikacje(int argc, char** argv) {
  oznacz_faze("proces");
  const std::vector<std::string> argumenty(argv + (argc > 0 ? 1 : 0), argv + argc);

  // 1. One instance per session: a later launch hands over and ends here.
  JednaInstancja::Wynik wynik_instancji = JednaInstancja::Wynik::niedostepna;
  const auto instancja = JednaInstancja::sprawdz(argumenty, wynik_instancji);
  if (wynik_instancji == JednaInstancja::Wynik::przekazano) return 0;

  // The application id names the window class (X11) and app id (Wayland), so desktops match the
  // window to the installed pl.kelvra.axo.windows.desktop entry and its icon.
  g_set_prgname(std::string(kIdentyfikatorAplikacji).c_str());
  if (!gtk_init_check(&argc, &argv)) {
    return blad_uruchomienia("nie można połączyć się z ekranem (sprawdź zmienną DISPLAY)");
  }
  oznacz_faze("gtk");

  try {
    AplikacjaGtk aplikacja;

    // 2. Facilities: single-instance handover first. Notifications, clipboard, the pages' HTTP
    // facility and global shortcuts are registered here, in this order, as they arrive.
    if (instancja) {
      instancja->nasluchuj([&aplikacja](const Przekazanie& przekazanie) {
        obsluz_przekazanie(aplikacja, przekazanie.argumenty);
      });
    }
    aplikacja.ustaw_skroty(utworz_skroty_globalne(
        [&aplikacja](Skrot skrot, bool wcisniety) { obsluz_skrot(aplikacja, skrot, wcisniety); }));

    // 3. The main window, hidden, from its configuration; then the start-up routine.
    aplikacja.utworz_okno(kKonfiguracjaOknaGlownego);
    procedura_startowa(aplikacja, argumenty);
    oznacz_faze("procedura-startowa");
    // The HTTP library loads while the page does; the page's first request comes after that.
    otworz_curl_w_tle();
    // A first launch asked for the helper opens it once the start is done.
    if (std::find(argumenty.begin(), argumenty.end(), kArgumentPomocnik) != argumenty.end()) {
      uruchom_pomocnika(aplikacja);
    }

    // 4. The event loop until an exit request.
    return aplikacja.uruchom_petle();
  } catch (const std::exception& blad) {
    return blad_uruchomienia(blad.what());
  }
}

}  // namespace axo::platforma
