#pragma once
// The tray facility: the program's icon in the notification area, with a tooltip, a menu on the
// right button and an action on the left one.
//   Linux:   a StatusNotifierItem on the session bus, its menu exported over dbusmenu.
//   Windows: Shell_NotifyIcon with a popup menu.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace axo {

enum class RodzajPozycji { zwykla, wyboru, separator };

struct PozycjaMenu {
  std::string identyfikator;  // empty for separators
  std::string etykieta;       // a tab separates the text from a right-aligned shortcut hint
  RodzajPozycji rodzaj = RodzajPozycji::zwykla;
  bool zaznaczona = false;  // check items only
};

class Zasobnik {
 public:
  virtual ~Zasobnik() = default;
  // Sets the check mark of the check item `identyfikator`; any thread.
  virtual void zaznacz(std::string_view identyfikator, bool zaznaczona) = 0;
};

struct OpisZasobnika {
  std::string identyfikator;
  std::string podpowiedz;  // tooltip
  std::vector<PozycjaMenu> menu;
};

// Both run on the event-loop thread.
struct ObslugaZasobnika {
  // A menu item was chosen.
  std::function<void(Zasobnik& zasobnik, std::string_view identyfikator)> przy_pozycji;
  // The icon was clicked with the left button (on release) or activated by the tray host.
  std::function<void()> przy_aktywacji;
};

}  // namespace axo
