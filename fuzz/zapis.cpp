// The identity record reader under arbitrary bytes: never throws, and a record it accepts
// survives writing and reading back unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "klucz/zapis.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dane, std::size_t rozmiar) {
  const std::string_view tekst(reinterpret_cast<const char*>(dane), rozmiar);
  const auto zapis = axo::zapis_z_tekstu(tekst);
  if (!zapis) return 0;
  const auto ponownie = axo::zapis_z_tekstu(axo::zapis_na_tekst(*zapis).tekst());
  if (!ponownie || ponownie->klucz != zapis->klucz || ponownie->deviceId != zapis->deviceId ||
      ponownie->nazwa != zapis->nazwa || ponownie->poziom != zapis->poziom ||
      ponownie->utworzono != zapis->utworzono) {
    std::abort();
  }
  return 0;
}
