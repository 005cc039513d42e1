#pragma once
// The one user setting kept on disk: the core address.
//
// File format: an object with the single member `coreUrl`, pretty-printed with two-space
// indentation and no final newline. Reading is strict and silent; writing replaces the file
// atomically (temporary file in the same directory, then rename).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace axo {

struct Stan;

struct Ustawienia {
  std::string coreUrl;
};

// The built-in default core address (a build setting: an https URL without a path).
std::string domyslny_adres_rdzenia();

inline constexpr std::string_view kPlikUstawien = "ustawienia.json";

// Reads the settings file. A missing or unreadable file, text that is not UTF-8, invalid JSON,
// anything after the top-level value, a top level that is not an object, a `coreUrl` that is
// not a string or appears twice: the default. An object without `coreUrl`: the default address.
// The address read is kept as it stands. Never fails, never writes.
Ustawienia wczytaj_ustawienia(const std::filesystem::path& plik);

// The file's exact text for `ustawienia`.
std::string tekst_ustawien(const Ustawienia& ustawienia);

// Writes the settings file, creating missing directories. Gives nothing, or the error text
// ("katalog ustawień: …" or "zapis ustawień: …").
std::optional<std::string> zapisz_ustawienia(const std::filesystem::path& plik,
                                             const Ustawienia& ustawienia);

// Validates and normalises a core address: Unicode white space trimmed from both ends, trailing
// slashes removed, http:// or https:// then a non-empty host[:port] with no "/", white space or
// "@". Gives the normalised address; throws BladPolecenia with the user-facing text otherwise.
std::string sprawdz_adres_rdzenia(std::string_view adres);

// Changes the current core address: validates it and, when it differs from the current one,
// replaces it in memory and writes the file, holding the settings lock across the write. Gives
// the normalised address; throws BladPolecenia with the validation or write error (after a
// failed write the new address stays in memory).
std::string ustaw_adres_rdzenia(Stan& stan, std::string_view adres);

}  // namespace axo
