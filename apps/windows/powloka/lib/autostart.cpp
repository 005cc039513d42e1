/*
 * Reads and switches starting at logon through the given Autostart, and passes the state read back
 * to the tray item and the log.
 */
#include "lib/autostart.hpp"

#include <memory>
#include <mutex>
#include <string>

namespace axo {

bool autostart_stan(Autostart& autostart) noexcept {
  try {
    return autostart.wlaczony();
  } catch (...) {
    return false;
  }
}

bool autostart_ustaw(Autostart& autostart, Stan& stan, bool wlaczony,
                     const std::function<void(std::string_view)>& dziennik) {
  autostart.ustaw(wlaczony);
  bool wynik = wlaczony;
  try {
    wynik = autostart.wlaczony();
  } catch (...) {
  }
  std::shared_ptr<PozycjaAutostartu> pozycja;
  {
    // Only the pointer is copied under the lock; zaznacz then runs unlocked while the copy keeps
    // the item alive.
    std::lock_guard blokada(stan.autostart.blokada);
    pozycja = stan.autostart.wartosc;
  }
  if (pozycja) pozycja->zaznacz(wynik);
  dziennik(std::string("autostart: ") + (wynik ? "true" : "false"));
  return wynik;
}

}  // namespace axo
