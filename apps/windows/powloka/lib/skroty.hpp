#pragma once
// The program's two global shortcuts and what a press does.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platforma/skroty.hpp"

namespace axo {

class Aplikacja;

inline constexpr std::string_view kSkrotOkna = "Ctrl+Alt+Spacja";
inline constexpr std::string_view kSkrotPomocnika = "Ctrl+Spacja";

// Command-line arguments that a launch hands to the running instance, for desktops where the
// program cannot register its shortcuts itself (the user binds these commands instead).
inline constexpr std::string_view kArgumentPrzelaczOkno = "--przelacz-okno";
inline constexpr std::string_view kArgumentPomocnik = "--pomocnik";

// Window shortcut first, then the helper shortcut: the order of registration.
inline constexpr std::array<OpisSkrotu, 2> kSkroty{{
    {Skrot::okno, "okno", kSkrotOkna, "Pokaż lub ukryj okno Kelvra Axo",
     kModyfikatorCtrl | kModyfikatorAlt, Klawisz::spacja},
    {Skrot::pomocnik, "pomocnik", kSkrotPomocnika, "Pomocnik przy kursorze z zaznaczonym tekstem",
     kModyfikatorCtrl, Klawisz::spacja},
}};

// The log line of one registration: "skrót {text}: zarejestrowany" (with what the system
// reports, if anything, in parentheses) or "skrót {text}: nie zarejestrowano ({reason})".
std::string wiersz_rejestracji(const OpisSkrotu& skrot, const std::optional<std::string>& blad,
                               const std::string& uwaga);

enum class DecyzjaOkna { ukryj, pokaz };

// The window shortcut hides the main window only when it is visible, not minimised and has the
// focus; in every other case it brings it forward. A failed query counts as "no".
DecyzjaOkna decyzja_okna(bool widoczne, bool zminimalizowane, bool aktywne);

// Hides or brings forward the main window by `decyzja_okna`; nothing when there is none.
void przelacz_okno_glowne(Aplikacja& aplikacja);

// Opens the cursor helper (on its own thread; returns at once).
void uruchom_pomocnika(Aplikacja& aplikacja);
// Opens the edge toolbox, or closes it when open (on its own thread; returns at once).
void uruchom_przybornik(Aplikacja& aplikacja);

// The shortcut handler: presses only, nothing while paused (`wstrzymane`).
void obsluz_skrot(Aplikacja& aplikacja, Skrot skrot, bool wcisniety);

// What the running instance does with the arguments a later launch handed over: toggles the
// window for kArgumentPrzelaczOkno, opens the helper for kArgumentPomocnik, else shows the main
// window.
void obsluz_przekazanie(Aplikacja& aplikacja, const std::vector<std::string>& argumenty);

}  // namespace axo
