#pragma once
// Where a download from a page is saved: the name the page suggests is checked, and the file is
// created under the first free name in the download directory ("raport.csv", then
// "raport (1).csv", …), so nothing already there is ever overwritten.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace axo {

// Why `nazwa` cannot be a file name in the download directory, or nothing when it can. Refused:
// an empty name, "." and "..", path separators ('/' and '\\'), control characters, and names
// longer than 255 bytes.
std::optional<std::string> blad_nazwy_pobrania(std::string_view nazwa);

// `nazwa` with " (n)" before its extension: "raport.csv" -> "raport (2).csv"; a name without an
// extension or starting with its only dot gets it at the end (".profil" -> ".profil (2)").
std::string nazwa_z_numerem(std::string_view nazwa, unsigned numer);

struct ZarezerwowanyPlik {
  std::filesystem::path sciezka;  // the created empty file
  std::string blad;               // Polish text when nothing was created
};

// Creates the directory when missing, then creates exclusively (never opening an existing file)
// the first free one of `nazwa`, `nazwa (1)`, … up to `nazwa (999)`. `nazwa` must have passed
// `blad_nazwy_pobrania`.
ZarezerwowanyPlik zarezerwuj_plik_pobrania(const std::filesystem::path& katalog,
                                           std::string_view nazwa);

}  // namespace axo
