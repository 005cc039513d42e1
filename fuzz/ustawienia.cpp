// The settings file reader under arbitrary file contents: never throws, answers either the
// default or an address it found, and the file written for any address reads back the same.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "lib/ustawienia.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dane, std::size_t rozmiar) {
  static const std::filesystem::path plik =
      std::filesystem::temp_directory_path() / ("axo-fuzz-ustawienia-" + std::to_string(getpid()));
  {
    std::ofstream wyjscie(plik, std::ios::binary | std::ios::trunc);
    wyjscie.write(reinterpret_cast<const char*>(dane), static_cast<std::streamsize>(rozmiar));
  }
  const axo::Ustawienia wczytane = axo::wczytaj_ustawienia(plik);
  {
    std::ofstream wyjscie(plik, std::ios::binary | std::ios::trunc);
    wyjscie << axo::tekst_ustawien(wczytane);
  }
  if (axo::wczytaj_ustawienia(plik).coreUrl != wczytane.coreUrl) std::abort();
  return 0;
}
