#pragma once
// The tray icon on Windows (Shell_NotifyIconW, NOTIFYICON_VERSION_4) and the notifications shown
// from it.
//
// The icon belongs to a hidden window of the thread that creates it (the event loop's), which
// receives the icon's messages: a left-button release calls `lewy_przycisk` (the shell shows its
// main window), the right button or the keyboard's context-menu key calls `menu` with the
// screen position (the shell opens its menu there, see pokaz_menu). Notifications are
// the icon's balloons, which Windows 10 and later show as toasts of the program.

#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platforma/windows/wskaznik.hpp"

namespace axo::platforma {

struct ObslugaZasobnika {
  std::function<void()> lewy_przycisk;
  std::function<void(Punkt)> menu;
};

struct PozycjaMenuZasobnika {
  std::string tekst;  // empty: a separator
  bool zaznaczona = false;
  bool dostepna = true;
  std::function<void()> wybrana;
};

class IkonaZasobnika {
 public:
  // Adds the icon with `podpowiedz` as its tooltip; the system's error text when it cannot.
  static std::variant<std::unique_ptr<IkonaZasobnika>, std::string> utworz(
      const std::string& podpowiedz, ObslugaZasobnika obsluga);
  ~IkonaZasobnika();
  IkonaZasobnika(const IkonaZasobnika&) = delete;
  IkonaZasobnika& operator=(const IkonaZasobnika&) = delete;

  // Shows a notification; the error text when the system refused it. The title and the body are
  // cut on a character boundary to what the balloon can hold (63 and 255 UTF-16 units).
  std::optional<std::string> powiadom(const std::string& tytul, const std::string& tresc);

  // Opens the menu at `gdzie` and runs the chosen item's action after it closed.
  void pokaz_menu(const std::vector<PozycjaMenuZasobnika>& pozycje, Punkt gdzie);

  // The hidden window that receives the icon's messages.
  HWND okno() const { return okno_; }
  // The message the icon sends to okno().
  static constexpr UINT kKomunikat = WM_APP + 1;

 private:
  IkonaZasobnika() = default;
  static LRESULT CALLBACK procedura(HWND okno, UINT komunikat, WPARAM w, LPARAM l);
  NOTIFYICONDATAW dane() const;

  HWND okno_ = nullptr;
  ObslugaZasobnika obsluga_;
};

}  // namespace axo::platforma
