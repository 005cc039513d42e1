#pragma once
// The mouse pointer and the monitors, in physical screen pixels, for placing windows.

#include <optional>

namespace axo::platforma {

struct Punkt {
  int x = 0;
  int y = 0;
};

struct Prostokat {
  int x = 0;
  int y = 0;
  int szerokosc = 0;
  int wysokosc = 0;
};

struct Monitor {
  Prostokat granice;         // the whole monitor
  Prostokat obszar_roboczy;  // without the taskbar
};

// GetCursorPos; nullopt when the position cannot be read (a secure desktop, no input access).
std::optional<Punkt> pozycja_wskaznika();

// The monitor containing `punkt`; nullopt when the point lies outside every monitor.
std::optional<Monitor> monitor_w_punkcie(Punkt punkt);

}  // namespace axo::platforma
