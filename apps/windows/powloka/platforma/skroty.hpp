#pragma once
// The global-shortcut facility: key combinations that reach the program whichever program has
// the focus.
//   Linux X11:     XGrabKey on the root window, once per combination of the lock modifiers.
//   Linux Wayland: the desktop portal's GlobalShortcuts session (the desktop may ask the user
//                  and bind another trigger).
//   Windows:       RegisterHotKey.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace axo {

enum class Skrot { okno, pomocnik };

enum Modyfikator : unsigned {
  kModyfikatorCtrl = 1u << 0,
  kModyfikatorAlt = 1u << 1,
  kModyfikatorShift = 1u << 2,
};

enum class Klawisz { spacja };

struct OpisSkrotu {
  Skrot skrot;
  std::string_view identyfikator;  // stable id (the portal keeps the user's binding under it)
  std::string_view tekst;          // display text: log, tray hint, `konfiguracja`
  std::string_view opis;           // what it does, shown by desktops that list shortcuts
  unsigned modyfikatory;           // Modyfikator bits
  Klawisz klawisz;
};

class SkrotyGlobalne {
 public:
  // Called on the event-loop thread for every press (`wcisniety` true) and release.
  using Obsluga = std::function<void(Skrot skrot, bool wcisniety)>;
  // The outcome of one registration: no value on success, else the reason in Polish. `uwaga`
  // may carry what the system reports besides (the trigger a desktop actually bound).
  using Wynik = std::function<void(const OpisSkrotu& skrot, const std::optional<std::string>& blad,
                                   const std::string& uwaga)>;

  virtual ~SkrotyGlobalne() = default;

  // Registers the shortcuts in their order and reports each outcome once, in that order:
  // before returning when the system answers at once, else later on the event-loop thread.
  // Called once; nothing is retried.
  virtual void zarejestruj(const std::vector<OpisSkrotu>& skroty, Wynik wynik) = 0;
};

}  // namespace axo
