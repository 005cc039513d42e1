#pragma once
// Reading the user's current selection through GTK without touching the clipboard.

#include <functional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

namespace axo::platforma {

// Asks for the text of the PRIMARY selection of `ekran` (on X11 and XWayland: whatever text the
// user has selected in any program) and hands it to `gotowe`, empty when none holds text. On a
// Wayland display whose compositor offers no primary selection the clipboard's text is read
// instead, and `dziennik` is told so once per process. Event-loop thread only; `gotowe` runs
// there later.
void popros_o_zaznaczenie(GdkDisplay* ekran, std::function<void(std::string)> gotowe,
                          std::function<void(std::string_view)> dziennik);

}  // namespace axo::platforma
