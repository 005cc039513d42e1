#include "lib/uruchomienie.hpp"

#include <algorithm>
#include <mutex>
#include <optional>

#include "klucz/dostawca_zgody.hpp"
#include "klucz/tozsamosc.hpp"
#include "lib/autostart.hpp"
#include "lib/konfiguracja.hpp"
#include "lib/menu_zasobnika.hpp"
#include "lib/skroty.hpp"
#include "lib/ustawienia.hpp"
#include "platforma/aplikacja.hpp"

namespace axo {

bool start_ukryty(const std::vector<std::string>& argumenty) {
  return std::find(argumenty.begin(), argumenty.end(), kArgumentUkryty) != argumenty.end();
}

std::string wiersz_startu(std::string_view nazwa_magazynu) {
  return "start " + std::string(kWersja) + " (ochrona klucza: " + std::string(nazwa_magazynu) + ")";
}

std::shared_ptr<Stan> procedura_startowa(UslugiStartu& uslugi,
                                         const std::vector<std::string>& argumenty) {
  const std::filesystem::path katalog = uslugi.katalog_konfiguracji();
  const std::filesystem::path plik = katalog / kPlikUstawien;
  auto magazyn = uslugi.utworz_magazyn(std::string(kCelMagazynu));
  Ustawienia ustawienia = wczytaj_ustawienia(plik);

  auto stan = std::make_shared<Stan>();
  stan->sciezka_ustawien = plik;
  stan->magazyn = std::move(magazyn);
  stan->zgoda = std::make_unique<ZgodaAtrapa>();
  stan->ustawienia.wartosc = std::move(ustawienia);
  uslugi.zarejestruj_stan(stan);
  // The identity record is read now, while the window loads its page; the page's own read then
  // takes this one instead of waiting for the secret store itself.
  zacznij_odczyt_zawczasu(stan);

  uslugi.dopisz_do_dziennika(wiersz_startu(stan->magazyn->nazwa()));

  // A shortcut that cannot be registered is logged and the start goes on.
  uslugi.zarejestruj_skroty(
      {kSkroty.begin(), kSkroty.end()},
      [&uslugi](const OpisSkrotu& skrot, const std::optional<std::string>& blad,
                const std::string& uwaga) {
        uslugi.dopisz_do_dziennika(wiersz_rejestracji(skrot, blad, uwaga));
      });

  // The tray; a failure here ends the start.
  OpisZasobnika opis{std::string(kIdentyfikatorZasobnika), std::string(kNazwaProduktu),
                     pozycje_menu(autostart_stan(uslugi.autostart()))};
  ObslugaZasobnika obsluga{[](Zasobnik& zasobnik, std::string_view pozycja) {
                             if (Aplikacja* app = aplikacja())
                               obsluz_pozycje_menu(*app, zasobnik, pozycja);
                           },
                           [] {
                             if (Aplikacja* app = aplikacja()) app->pokaz_okno_glowne();
                           }};
  const std::shared_ptr<Zasobnik> zasobnik = uslugi.utworz_zasobnik(opis, std::move(obsluga));
  {
    std::lock_guard blokada(stan->autostart.blokada);
    stan->autostart.wartosc = pozycja_autostartu(zasobnik);
  }

  if (!start_ukryty(argumenty)) uslugi.pokaz_okno_glowne();
  return stan;
}

}  // namespace axo
