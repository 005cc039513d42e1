#pragma once
// The running application as seen by shared code and by the command bridge: windows by label,
// events to pages, the main-window routine, the exit request, the shared state and the log.
//
// Every operation may be called from any thread. Window operations run on the event-loop thread:
// a call from another thread is forwarded there (queries wait for the answer). An operation on a
// label with no window does nothing (queries answer false). No operation throws.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/stan.hpp"
#include "platforma/autostart.hpp"

namespace axo {

class OknaPomocnicze;

// Window labels of the shell.
inline constexpr std::string_view kOknoGlowne = "main";
inline constexpr std::string_view kOknoPomocnika = "pomocnik";
inline constexpr std::string_view kOknoPrzybornika = "przybornik";

// Target of `wyslij_zdarzenie` meaning "the pages of every window".
inline constexpr std::string_view kWszystkieOkna = "*";

class Aplikacja {
 public:
  virtual ~Aplikacja() = default;

  // The process's shared state; null until the start-up routine has created it.
  virtual std::shared_ptr<Stan> stan() const = 0;

  // Shows, restores and focuses the main window; centres it on its first show in the process.
  virtual void pokaz_okno_glowne() = 0;

  virtual bool okno_istnieje(std::string_view etykieta) = 0;
  virtual void pokaz_okno(std::string_view etykieta) = 0;
  virtual void ukryj_okno(std::string_view etykieta) = 0;
  virtual void minimalizuj_okno(std::string_view etykieta) = 0;
  virtual void przelacz_maksymalizacje(std::string_view etykieta) = 0;
  virtual bool czy_zmaksymalizowane(std::string_view etykieta) = 0;
  // Queries of the window shortcut; each answers false when it cannot tell.
  virtual bool czy_widoczne(std::string_view etykieta) = 0;
  virtual bool czy_zminimalizowane(std::string_view etykieta) = 0;
  // Whether the window is the active one (has the keyboard focus).
  virtual bool czy_aktywne(std::string_view etykieta) = 0;
  // A close request as if the user closed the window: `main` is hidden, other windows are
  // destroyed.
  virtual void zamknij_okno(std::string_view etykieta) = 0;
  // Starts moving the window with the pointer, `przycisk` being the pressed mouse button
  // (1 = primary), from the pointer's current position.
  virtual void rozpocznij_przeciaganie(std::string_view etykieta, int przycisk) = 0;

  // Delivers event `nazwa` with the JSON text `dane_json` to the pages of the window `etykieta`,
  // or of every window when `etykieta` is kWszystkieOkna. The page receives it through
  // `window.__axoZdarzenie(nazwa, dane)` (defined by the bridge module).
  virtual void wyslij_zdarzenie(std::string_view nazwa, std::string_view dane_json,
                                std::string_view etykieta) = 0;

  // Ends the event loop and the process with `kod`. If the loop cannot be asked, the process
  // exits at once with that code.
  virtual void zakoncz(int kod) = 0;

  // Appends one line to the diagnostic log; never fails.
  virtual void dopisz_do_dziennika(std::string_view tekst) = 0;

  // Shows a system notification whose default action (a click on it) brings the main window
  // forward. Gives the notification facility's error text, or nothing when it was shown.
  virtual std::optional<std::string> pokaz_powiadomienie(std::string_view tytul,
                                                         std::string_view tresc) = 0;
  // The system's autostart facility; event-loop thread.
  virtual Autostart& autostart() = 0;
  // The helper windows' platform operations; null where the backend has none yet.
  virtual OknaPomocnicze* okna_pomocnicze() { return nullptr; }
};

// The one application of the process: set by the platform backend while the application
// exists, null before and after.
inline std::atomic<Aplikacja*>& biezaca_aplikacja_wskaznik() {
  static std::atomic<Aplikacja*> wskaznik{nullptr};
  return wskaznik;
}

inline Aplikacja* aplikacja() { return biezaca_aplikacja_wskaznik().load(); }

}  // namespace axo
