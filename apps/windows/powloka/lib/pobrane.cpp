/*
 * Checks a suggested file name and reserves a free one by creating an empty file.
 * blad_nazwy_pobrania must run first, since zarezerwuj_plik_pobrania joins the name to the
 * directory as given; nazwa_z_numerem supplies the later candidates.
 */
#include "lib/pobrane.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace axo {

namespace {

constexpr std::size_t kNajdluzszaNazwa = 255;
constexpr unsigned kNajwiecejNumerow = 999;

}  // namespace

std::optional<std::string> blad_nazwy_pobrania(std::string_view nazwa) {
  if (nazwa.empty() || nazwa == "." || nazwa == "..") return "pusta nazwa pliku";
  if (nazwa.size() > kNajdluzszaNazwa) return "nazwa pliku dłuższa niż 255 bajtów";
  for (const char znak : nazwa) {
    // Unsigned, so UTF-8 bytes from 0x80 up are not taken for control characters where char is
    // signed.
    const auto bajt = static_cast<unsigned char>(znak);
    if (znak == '/' || znak == '\\') return "nazwa pliku zawiera separator ścieżki";
    if (bajt < 0x20 || bajt == 0x7f) return "nazwa pliku zawiera znak sterujący";
  }
  return std::nullopt;
}

std::string nazwa_z_numerem(std::string_view nazwa, unsigned numer) {
  const std::string dopisek = " (" + std::to_string(numer) + ")";
  const auto kropka = nazwa.rfind('.');
  // Only the last dot counts: "dane.tar.gz" with 2 becomes "dane.tar (2).gz".
  if (kropka == std::string_view::npos || kropka == 0) return std::string(nazwa) + dopisek;
  return std::string(nazwa.substr(0, kropka)) + dopisek + std::string(nazwa.substr(kropka));
}

ZarezerwowanyPlik zarezerwuj_plik_pobrania(const std::filesystem::path& katalog,
                                           std::string_view nazwa) {
  std::error_code blad;
  std::filesystem::create_directories(katalog, blad);
  if (blad) return {{}, "katalog pobranych " + katalog.string() + ": " + blad.message()};
  for (unsigned numer = 0; numer <= kNajwiecejNumerow; ++numer) {
    const auto sciezka =
        katalog / (numer == 0 ? std::string(nazwa) : nazwa_z_numerem(nazwa, numer));
    // "x": created only when no file of that name exists, atomically.
    if (std::FILE* plik = std::fopen(sciezka.c_str(), "wbx")) {
      // The empty file stays behind and holds the name for the caller.
      std::fclose(plik);
      return {sciezka, {}};
    }
    // Only a taken name moves on to the next number; any other error ends the search at once.
    if (errno != EEXIST) return {{}, "zapis " + sciezka.string() + ": " + std::strerror(errno)};
  }
  return {{}, "w katalogu pobranych są już wszystkie wolne nazwy pliku " + std::string(nazwa)};
}

}  // namespace axo
