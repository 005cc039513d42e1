#pragma once
// Start-up measurement: when the environment variable AXO_POMIAR_STARTU is set, the first page
// loaded by a web view is reported on standard output once it has been painted, as
// "pierwsze-malowanie <nanoseconds since 1970>". "Painted" means: the load finished and the page
// then ran two animation frames, so at least one frame with its content reached the screen.
// With AXO_POMIAR_ELEMENT set to a CSS selector, the frames are counted only once an element
// matching it is in the document (a screen drawn by the page's scripts after the load).
// The page's own phase marks and the paint are printed as phase lines (lib/fazy_startu.hpp).
// With AXO_POMIAR_STARTU=zakoncz, `po_pomiarze` runs after the report (the benchmark ends the
// process there).

#include <webkit2/webkit2.h>

#include <functional>

namespace axo::platforma {

void mierz_pierwsze_malowanie(WebKitWebView* widok, std::function<void()> po_pomiarze);

}  // namespace axo::platforma
