#pragma once
// Per-user directories of the application on Linux (XDG base directories).
//   configuration: $XDG_CONFIG_HOME/pl.kelvra.axo.windows   (default ~/.config/…)
//   log:           $XDG_STATE_HOME/pl.kelvra.axo.windows/logs (default ~/.local/state/…)
//   runtime:       $XDG_RUNTIME_DIR                           (default ~/.cache, as GLib does)
// A relative XDG value is ignored, as the XDG rules say.

#include <filesystem>
#include <optional>

namespace axo::platforma {

std::optional<std::filesystem::path> katalog_konfiguracji();
std::optional<std::filesystem::path> plik_dziennika();
std::optional<std::filesystem::path> katalog_uruchomieniowy();

}  // namespace axo::platforma
