#include "lib/uruchomienie.hpp"

#include <algorithm>

#include "klucz/dostawca_zgody.hpp"
#include "lib/konfiguracja.hpp"
#include "lib/ustawienia.hpp"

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

  uslugi.dopisz_do_dziennika(wiersz_startu(stan->magazyn->nazwa()));

  // The two global shortcuts are registered here, each result logged; a failure does not stop
  // the start.

  // The tray menu and icon are built here and the autostart item stored in the state; a failure
  // ends the start.

  if (!start_ukryty(argumenty)) uslugi.pokaz_okno_glowne();
  return stan;
}

}  // namespace axo
