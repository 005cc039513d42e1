// The local core's reading of JSON bodies: the nesting guard, then the parser. Never throws, and
// a body the guard lets through that parses is really nested no deeper than the guard's limit
// (the parser recurses once per level, so this is what keeps its stack bounded).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "serwer/trasowanie.hpp"

namespace {

constexpr int kMaks = 64;  // the server's limit for request bodies

int glebokosc(const nlohmann::json& w) {
  int najwieksza = 0;
  if (w.is_object() || w.is_array()) {
    for (const auto& element : w) najwieksza = std::max(najwieksza, glebokosc(element));
    return najwieksza + 1;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dane, std::size_t rozmiar) {
  const std::string_view tekst(reinterpret_cast<const char*>(dane), rozmiar);
  if (!axo::rdzen::glebokosc_json_dopuszczalna(tekst, kMaks)) return 0;
  const auto wartosc = nlohmann::json::parse(tekst, nullptr, false);
  if (!wartosc.is_discarded() && glebokosc(wartosc) > kMaks) std::abort();
  return 0;
}
