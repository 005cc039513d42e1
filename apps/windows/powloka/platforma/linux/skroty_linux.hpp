#pragma once
// The global shortcuts of the Linux backend: on an X11 session keys grabbed on the root window;
// on a Wayland session (also for a program running under XWayland there, where X grabs see
// only X clients) the desktop portal's GlobalShortcuts.

#include <memory>

#include "platforma/skroty.hpp"

namespace axo::platforma {

// Call on the event-loop thread after gtk_init.
std::unique_ptr<SkrotyGlobalne> utworz_skroty_globalne(SkrotyGlobalne::Obsluga obsluga);

std::unique_ptr<SkrotyGlobalne> utworz_skroty_x11(SkrotyGlobalne::Obsluga obsluga);
std::unique_ptr<SkrotyGlobalne> utworz_skroty_portalu(SkrotyGlobalne::Obsluga obsluga);

}  // namespace axo::platforma
