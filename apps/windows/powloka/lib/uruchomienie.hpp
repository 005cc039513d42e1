#pragma once
// The start-up routine: run once after the main window exists (hidden) and before the event
// loop starts. It builds the shared state from the settings and the key store, writes the start
// line to the log, registers the global shortcuts, builds the tray, and shows the main window
// unless the application was started hidden.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "klucz/magazyn_klucza.hpp"
#include "lib/stan.hpp"
#include "platforma/autostart.hpp"
#include "platforma/skroty.hpp"
#include "platforma/zasobnik.hpp"

namespace axo {

// What the routine needs from the platform backend.
class UslugiStartu {
 public:
  virtual ~UslugiStartu() = default;
  // The per-user configuration directory of the application; throws std::runtime_error with a
  // Polish text when it cannot be determined.
  virtual std::filesystem::path katalog_konfiguracji() = 0;
  // The key store for the record named `cel`. It must not contact the store's service yet.
  virtual std::unique_ptr<MagazynKlucza> utworz_magazyn(const std::string& cel) = 0;
  // Makes `stan` the process's shared state.
  virtual void zarejestruj_stan(std::shared_ptr<Stan> stan) = 0;
  virtual void dopisz_do_dziennika(std::string_view tekst) = 0;
  virtual void pokaz_okno_glowne() = 0;
  // Registers the global shortcuts with the facility installed before start-up.
  virtual void zarejestruj_skroty(const std::vector<OpisSkrotu>& skroty,
                                  SkrotyGlobalne::Wynik wynik) = 0;
  // Creates the tray icon with its menu, kept for the life of the application. Throws
  // std::runtime_error when it cannot be created.
  virtual std::shared_ptr<Zasobnik> utworz_zasobnik(const OpisZasobnika& opis,
                                                    ObslugaZasobnika obsluga) = 0;
  virtual Autostart& autostart() = 0;
};

// Whether the arguments ask for a hidden start: one of them is exactly "--ukryty".
bool start_ukryty(const std::vector<std::string>& argumenty);

// The start line of the log for a key store named `nazwa_magazynu`.
std::string wiersz_startu(std::string_view nazwa_magazynu);

// Runs the routine; gives the shared state. Throws std::runtime_error (its text is the reason)
// when the start cannot go on.
std::shared_ptr<Stan> procedura_startowa(UslugiStartu& uslugi,
                                         const std::vector<std::string>& argumenty);

}  // namespace axo
