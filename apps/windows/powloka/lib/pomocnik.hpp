#pragma once
// The cursor helper and the edge toolbox on the shell's side: placing them, capturing the
// selection into the shared state, and the routines that open the helper and toggle the toolbox.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platforma/aplikacja.hpp"
#include "platforma/okna_pomocnicze.hpp"

namespace axo {

// A capture keeps at most this many Unicode scalar values.
inline constexpr std::size_t kMaksDlugoscZaznaczenia = 8000;
// Stands in for the pointer when its position cannot be read.
inline constexpr Punkt kZastepczyWskaznik{200, 200};
// The helper's top-left corner goes this far right of and below the pointer.
inline constexpr std::int32_t kOdstepPomocnikaX = 12;
inline constexpr std::int32_t kOdstepPomocnikaY = 16;

inline constexpr std::string_view kZdarzenieZaznaczenia = "pomocnik:zaznaczenie";

// The helper's position: 12/16 pixels from the pointer, then, when both the monitor and the
// window's size are known, clamped to the monitor's full bounds, the upper bound first (so a
// window wider than the monitor starts at its left edge).
Punkt polozenie_pomocnika(Punkt wskaznik, std::optional<Prostokat> monitor,
                          std::optional<Rozmiar> okno);

// The toolbox's position: flush with the right edge of the monitor, centred vertically (division
// toward zero); nullopt (left to the system) when the monitor or the size is unknown.
std::optional<Punkt> polozenie_przybornika(std::optional<Prostokat> monitor,
                                           std::optional<Rozmiar> okno);

// The first kMaksDlugoscZaznaczenia scalar values of `tekst`.
std::string przytnij_zaznaczenie(std::string_view tekst);

// Captures the selection into `stan`, opens or reuses the helper window at the pointer, shows and
// focuses it and sends it the text. Waits for the event loop, so never call it there. Never fails:
// a failed creation is logged, every other failure is skipped.
void pokaz_pomocnika(Aplikacja& aplikacja, OknaPomocnicze& okna);

// Closes the toolbox when it is open; otherwise creates it at the right edge of the primary
// monitor and shows it without taking the focus. Same thread rule as `pokaz_pomocnika`.
void przelacz_przybornik(Aplikacja& aplikacja, OknaPomocnicze& okna);

// What the command, the shortcut, the tray and the toolbox call: start the routine above for the
// process's application on a background thread and return at once. Openings of the helper that
// arrive while one runs (a held shortcut) are folded into one more run after it; toggles of the
// toolbox run one after another.
void otworz_pomocnika_w_tle();
void przelacz_przybornik_w_tle();

}  // namespace axo
