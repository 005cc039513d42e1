#pragma once
// Per-user directories of the application on Linux (XDG base directories).
//   configuration: $XDG_CONFIG_HOME/pl.kelvra.axo.windows   (default ~/.config/…)
//   log:           $XDG_STATE_HOME/pl.kelvra.axo.windows/logs (default ~/.local/state/…)
//   runtime:       $XDG_RUNTIME_DIR                           (default ~/.cache, as GLib does)
//   downloads:     $XDG_DOWNLOAD_DIR, else XDG_DOWNLOAD_DIR of $XDG_CONFIG_HOME/user-dirs.dirs,
//                  else ~/Downloads
// A relative XDG value is ignored, as the XDG rules say.

#include <filesystem>
#include <optional>
#include <string_view>

#include "platforma/katalogi.hpp"

namespace axo::platforma {

std::optional<std::filesystem::path> katalog_uruchomieniowy();
std::optional<std::filesystem::path> katalog_pobranych();

// The download directory named in the text of a user-dirs.dirs file: the line
// XDG_DOWNLOAD_DIR="$HOME/…" or XDG_DOWNLOAD_DIR="/…" (the only two forms the file allows);
// nothing when the line is missing, malformed or names the home directory itself.
std::optional<std::filesystem::path> katalog_pobranych_z_user_dirs(std::string_view tekst,
                                                                   const std::filesystem::path& dom);

}  // namespace axo::platforma
