#pragma once
// Showing the main window: show, restore, one fit-and-centre per process, focus.

#include <atomic>
#include <cstdint>
#include <optional>

namespace axo {

struct Rozmiar {
  std::uint32_t szerokosc;
  std::uint32_t wysokosc;
};

// A monitor's work area (the desktop without panels), physical pixels.
struct ObszarRoboczy {
  std::int32_t x;
  std::int32_t y;
  std::uint32_t szerokosc;
  std::uint32_t wysokosc;
};

struct Umiejscowienie {
  bool zmniejsz;    // the window is larger than the work area and takes `rozmiar`
  Rozmiar rozmiar;  // the size after fitting
  std::int32_t x;
  std::int32_t y;
};

// Fits a window of outer size `okno` into `obszar` and centres it: each side is cut to the work
// area's, and the position is the work area's corner plus half the spare room (signed 32-bit
// arithmetic, division toward zero).
Umiejscowienie dopasuj_i_wysrodkuj(Rozmiar okno, ObszarRoboczy obszar);

// The window operations `pokaz_okno_glowne` needs, in physical pixels. Each may fail silently.
class OknoDoPokazania {
 public:
  virtual ~OknoDoPokazania() = default;
  virtual void pokaz() = 0;
  virtual void przywroc_jesli_zminimalizowane() = 0;
  virtual std::optional<ObszarRoboczy> obszar_roboczy_monitora() = 0;
  virtual std::optional<Rozmiar> rozmiar_zewnetrzny() = 0;
  virtual void ustaw_rozmiar(Rozmiar rozmiar) = 0;
  virtual void przesun(std::int32_t x, std::int32_t y) = 0;
  virtual void skup() = 0;
};

// Shows `okno` (none: nothing happens), restores it, and on the first call in the process (the
// flag `wysrodkowano`) fits and centres it on its monitor's work area; then focuses it.
void pokaz_okno_glowne(OknoDoPokazania* okno, std::atomic<bool>& wysrodkowano);

// The process-wide flag of the main window's one-time centring.
std::atomic<bool>& wysrodkowano();

}  // namespace axo
