/*
 * Brings the main window to the front and, once per process, shrinks it to the work area and
 * centres it; the geometry is a pure function, and a shared atomic flag decides which call applies
 * it.
 */
#include "lib/okno_glowne.hpp"

#include <algorithm>

namespace axo {

Umiejscowienie dopasuj_i_wysrodkuj(Rozmiar okno, ObszarRoboczy obszar) {
  const std::uint32_t w = std::min(okno.szerokosc, obszar.szerokosc);
  const std::uint32_t h = std::min(okno.wysokosc, obszar.wysokosc);
  const bool zmniejsz = okno.szerokosc > obszar.szerokosc || okno.wysokosc > obszar.wysokosc;
  // Signed 32-bit arithmetic: the conversions wrap as the platform's int32 would, and `/`
  // rounds toward zero.
  const auto zapas_x = static_cast<std::int32_t>(obszar.szerokosc - w);
  const auto zapas_y = static_cast<std::int32_t>(obszar.wysokosc - h);
  // An 800 by 600 window in a 1920 by 1040 area at (0, 40) leaves 1120 by 440 spare, giving x =
  // 560 and y = 260.
  const auto x = static_cast<std::int32_t>(static_cast<std::uint32_t>(obszar.x) +
                                           static_cast<std::uint32_t>(zapas_x / 2));
  const auto y = static_cast<std::int32_t>(static_cast<std::uint32_t>(obszar.y) +
                                           static_cast<std::uint32_t>(zapas_y / 2));
  return {zmniejsz, {w, h}, x, y};
}

void pokaz_okno_glowne(OknoDoPokazania* okno, std::atomic<bool>& flaga) {
  if (okno == nullptr) return;
  okno->pokaz();
  okno->przywroc_jesli_zminimalizowane();
  // exchange lets one caller through and uses up the single chance even when the area or size is
  // unknown.
  if (!flaga.exchange(true)) {
    const auto obszar = okno->obszar_roboczy_monitora();
    const auto rozmiar = okno->rozmiar_zewnetrzny();
    if (obszar && rozmiar) {
      const Umiejscowienie u = dopasuj_i_wysrodkuj(*rozmiar, *obszar);
      if (u.zmniejsz) okno->ustaw_rozmiar(u.rozmiar);
      okno->przesun(u.x, u.y);
    }
  }
  okno->skup();
}

std::atomic<bool>& wysrodkowano() {
  static std::atomic<bool> flaga{false};
  return flaga;
}

}  // namespace axo
