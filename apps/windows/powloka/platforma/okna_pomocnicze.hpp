#pragma once
// What the helper windows (cursor helper, edge toolbox) need from the platform besides the
// application's window operations: the user's current selection, the pointer, the monitors, and
// creating, measuring, moving and showing a window. Coordinates and sizes are physical pixels.
//
// Every operation may be called from any thread except the event-loop thread (they wait for the
// event loop's answer) and never throws; an answer that cannot be had is nullopt.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "lib/konfiguracja.hpp"
#include "lib/okno_glowne.hpp"

namespace axo {

struct Punkt {
  std::int32_t x;
  std::int32_t y;
};

struct Prostokat {
  std::int32_t x;
  std::int32_t y;
  std::uint32_t szerokosc;
  std::uint32_t wysokosc;
};

// The result of creating a window: created now, already there, or the window shell's error.
enum class Utworzenie { utworzono, istnialo };
using WynikUtworzenia = std::variant<Utworzenie, std::string>;

class OknaPomocnicze {
 public:
  virtual ~OknaPomocnicze() = default;

  // The text the user has selected in any program, empty when there is none. Never touches the
  // clipboard and synthesises no key presses. Linux: the X11 PRIMARY selection (on Wayland
  // through the compositor where it offers one, else the clipboard's text).
  virtual std::string zaznaczenie() = 0;

  virtual std::optional<Punkt> pozycja_wskaznika() = 0;
  // The monitor whose full bounds contain `punkt`; nullopt when it lies outside all of them.
  virtual std::optional<Prostokat> monitor_w_punkcie(Punkt punkt) = 0;
  // The monitor that holds the origin of the virtual screen.
  virtual std::optional<Prostokat> monitor_glowny() = 0;

  // Creates the window hidden, unless a window with its label exists. Creation and lookup happen
  // in one step on the event loop, so two callers never create two windows.
  virtual WynikUtworzenia utworz_okno_pomocnicze(const KonfiguracjaOkna& konfiguracja) = 0;
  virtual std::optional<Rozmiar> rozmiar_zewnetrzny(std::string_view etykieta) = 0;
  virtual void przesun_okno(std::string_view etykieta, Punkt polozenie) = 0;
  // Shows the window; with `skup` also raises it and gives it the keyboard focus.
  virtual void pokaz_okno_pomocnicze(std::string_view etykieta, bool skup) = 0;
};

}  // namespace axo
