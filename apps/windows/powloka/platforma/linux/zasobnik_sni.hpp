#pragma once
// The tray icon as a StatusNotifierItem on the session bus (GNOME with the usual tray extension,
// KDE Plasma, XFCE, LXQt, wlroots bars, …), its menu exported over dbusmenu.
//
// The item owns the name "org.kde.StatusNotifierItem-<pid>-1", serves /StatusNotifierItem and
// registers with org.kde.StatusNotifierWatcher, again whenever a watcher appears on the bus (a
// panel restarted). Activate (the left click) runs the activation handler; the host opens the
// menu found at /MenuBar on the right click.

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "platforma/zasobnik.hpp"

namespace axo::platforma {

// Call on the event-loop thread. With no session bus, or no tray host yet, the item logs one
// line saying so and waits for a host. Throws std::runtime_error when the item or its menu
// cannot be exported on a bus that is there.
std::shared_ptr<Zasobnik> utworz_zasobnik_sni(const OpisZasobnika& opis, ObslugaZasobnika obsluga,
                                              const std::filesystem::path& ikona,
                                              std::function<void(std::string_view)> dziennik);

}  // namespace axo::platforma
