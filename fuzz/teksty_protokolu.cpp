// The canonical texts and the signing rule: a text counts as the protocol's exactly when its
// first line names one of the three shapes and it has that shape's number of lines; a request
// or challenge text built from pieces without line feeds always counts, and one with a line feed
// smuggled into a piece never does.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "klucz/teksty_protokolu.hpp"

namespace {

// An independent statement of the rule, by splitting into lines.
bool wzorzec(std::string_view tekst) {
  std::vector<std::string_view> linie;
  std::size_t poczatek = 0;
  for (;;) {
    const auto koniec = tekst.find('\n', poczatek);
    linie.push_back(
        tekst.substr(poczatek, koniec == std::string_view::npos ? koniec : koniec - poczatek));
    if (koniec == std::string_view::npos) break;
    poczatek = koniec + 1;
  }
  return (linie[0] == "KELVRA-AXO-V1" && linie.size() == 7) ||
         (linie[0] == "KELVRA-AXO-WS-V1" && linie.size() == 3) ||
         (linie[0] == "KELVRA-AXO-CONFIRM-V1" && linie.size() == 5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dane, std::size_t rozmiar) {
  const std::string_view wejscie(reinterpret_cast<const char*>(dane), rozmiar);
  if (axo::tekst_protokolu(wejscie) != wzorzec(wejscie)) std::abort();

  // The same bytes as the pieces of a request and of a challenge (split at 0x00).
  std::vector<std::string_view> kawalki;
  std::size_t poczatek = 0;
  while (kawalki.size() < 5) {
    const auto koniec = wejscie.find('\0', poczatek);
    kawalki.push_back(
        wejscie.substr(poczatek, koniec == std::string_view::npos ? koniec : koniec - poczatek));
    if (koniec == std::string_view::npos) break;
    poczatek = koniec + 1;
  }
  kawalki.resize(5);
  const bool bez_lf = std::none_of(kawalki.begin(), kawalki.end(), [](std::string_view k) {
    return k.find('\n') != std::string_view::npos;
  });
  const auto zadanie =
      axo::tekst_zadania(kawalki[0], kawalki[1], kawalki[2],
                         static_cast<std::int64_t>(rozmiar) - 1000, kawalki[3], kawalki[4]);
  if (axo::tekst_protokolu(zadanie) != bez_lf) std::abort();
  const bool wyzwanie_bez_lf = kawalki[0].find('\n') == std::string_view::npos &&
                               kawalki[1].find('\n') == std::string_view::npos;
  if (axo::tekst_protokolu(axo::tekst_wyzwania(kawalki[0], kawalki[1])) != wyzwanie_bez_lf) {
    std::abort();
  }
  return 0;
}
