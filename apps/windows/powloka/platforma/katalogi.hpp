#pragma once
// Where the application keeps its files for the current user; nullopt when the system cannot
// say. Each backend documents its locations next to its implementation.

#include <filesystem>
#include <optional>

namespace axo::platforma {

// The roaming configuration directory of the application (holds ustawienia.json).
std::optional<std::filesystem::path> katalog_konfiguracji();
// The diagnostic log file, in the local (not roaming) data of the application.
std::optional<std::filesystem::path> plik_dziennika();

}  // namespace axo::platforma
