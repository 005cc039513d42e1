#pragma once
// The tray's menu: its entries and what each does.

#include <memory>
#include <string_view>
#include <vector>

#include "lib/stan.hpp"
#include "platforma/zasobnik.hpp"

namespace axo {

class Aplikacja;

inline constexpr std::string_view kIdentyfikatorZasobnika = "zasobnik";

// The ten entries, top to bottom; the autostart item checked as `autostart` says.
std::vector<PozycjaMenu> pozycje_menu(bool autostart);

// Runs the action of the entry `identyfikator` (unknown ones do nothing).
void obsluz_pozycje_menu(Aplikacja& aplikacja, Zasobnik& zasobnik, std::string_view identyfikator);

// The autostart check item as the shared state holds it; it keeps the tray only weakly.
std::shared_ptr<PozycjaAutostartu> pozycja_autostartu(std::weak_ptr<Zasobnik> zasobnik);

}  // namespace axo
