#pragma once
// Files as the shared code needs them, implemented by each backend's system library
// (platforma/<backend>/system/), which uses no windowing toolkit and may be linked by anything.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace axo::platforma {

// The whole content of the regular file `plik`; nullopt when it is missing, unreadable or not a
// regular file.
std::optional<std::string> wczytaj_plik(const std::filesystem::path& plik);

// Replaces `plik` with `tekst` so that a reader sees either the old file or the new one whole:
// a temporary file in the same directory, flushed to disk, then moved over the old one. The
// directory must exist. Gives the system's error text on failure (the old file is untouched).
std::optional<std::string> zapisz_plik_atomowo(const std::filesystem::path& plik,
                                               std::string_view tekst);

// Appends `bajty` to `plik` with one write, creating the file readable and writable by its owner
// only when missing. Concurrent appends, also from other processes, never cut into each other,
// and the file may be deleted or renamed by others in between. False when nothing was written.
bool dopisz_do_pliku(const std::filesystem::path& plik, std::string_view bajty);

}  // namespace axo::platforma
