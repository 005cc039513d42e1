/*
 * Scores how well a query matches a text by spelling alone. Both sides are first split into folded
 * words, the query through slowa_zapytania and the text through slowa. The score then averages,
 * over the query's words, the best trigram match found in the text.
 */
#include "podobienstwo.hpp"

#include <algorithm>

namespace axo::rdzen::dane {

namespace {

constexpr std::size_t kNajkrotszeSlowoZapytania = 3;
// Best matches below this count as zero, so chance shared trigrams do not add up.
constexpr double kProgSlowa = 0.35;

char32_t zloz(char32_t znak) {
  if (znak >= U'A' && znak <= U'Z') return znak + 32;
  switch (znak) {
    case U'ą':
    case U'Ą':
      return U'a';
    case U'ć':
    case U'Ć':
      return U'c';
    case U'ę':
    case U'Ę':
      return U'e';
    case U'ł':
    case U'Ł':
      return U'l';
    case U'ń':
    case U'Ń':
      return U'n';
    case U'ó':
    case U'Ó':
      return U'o';
    case U'ś':
    case U'Ś':
      return U's';
    case U'ź':
    case U'Ź':
    case U'ż':
    case U'Ż':
      return U'z';
    default:
      return znak;
  }
}

bool litera(char32_t znak) {
  // Expects folded input, as upper-case ASCII would act as a separator. Non-ASCII characters count
  // as letters, so words in other alphabets stay whole.
  return (znak >= U'a' && znak <= U'z') || (znak >= U'0' && znak <= U'9') || znak >= 0x80;
}

std::vector<std::u32string> trojki(const std::u32string& slowo) {
  // The added spaces mark the word's edges and give even a one-letter word a trigram. "kawa"
  // yields " ka", "kaw", "awa" and "wa ".
  const std::u32string z_brzegami = U" " + slowo + U" ";
  std::vector<std::u32string> wynik;
  for (std::size_t i = 0; i + 3 <= z_brzegami.size(); ++i) wynik.push_back(z_brzegami.substr(i, 3));
  // std::set_intersection requires sorted ranges; it also matches repeated trigrams as often as
  // both sides hold them.
  std::sort(wynik.begin(), wynik.end());
  return wynik;
}

// Dice coefficient of the two words' trigram multisets.
double podobienstwo_slow(const std::u32string& a, const std::u32string& b) {
  if (a == b) return 1.0;
  const auto ta = trojki(a);
  const auto tb = trojki(b);
  std::vector<std::u32string> wspolne;
  std::set_intersection(ta.begin(), ta.end(), tb.begin(), tb.end(), std::back_inserter(wspolne));
  // "kawa" and "kawy" share " ka" and "kaw" out of 4 trigrams each: 2 * 2 / 8 = 0.5, above the
  // threshold.
  return 2.0 * static_cast<double>(wspolne.size()) / static_cast<double>(ta.size() + tb.size());
}

}  // namespace

std::vector<std::u32string> slowa(const std::string& tekst, std::size_t najkrotsze) {
  std::vector<std::u32string> wynik;
  std::u32string biezace;
  auto zamknij = [&] {
    if (!biezace.empty() && biezace.size() >= najkrotsze) wynik.push_back(biezace);
    biezace.clear();
  };
  std::size_t i = 0;
  while (i < tekst.size()) {
    const auto b = static_cast<unsigned char>(tekst[i]);
    char32_t kod = b;
    std::size_t dlugosc = 1;
    if (b >= 0xF0) {
      kod = b & 0x07;
      dlugosc = 4;
    } else if (b >= 0xE0) {
      kod = b & 0x0F;
      dlugosc = 3;
    } else if (b >= 0xC0) {
      kod = b & 0x1F;
      dlugosc = 2;
    }
    for (std::size_t k = 1; k < dlugosc && i + k < tekst.size(); ++k) {
      kod = (kod << 6) | (static_cast<unsigned char>(tekst[i + k]) & 0x3F);
    }
    i += dlugosc;
    kod = zloz(kod);
    if (litera(kod)) {
      biezace.push_back(kod);
    } else {
      zamknij();
    }
  }
  // Closes a word that runs to the end of the text, with no separator after it.
  zamknij();
  return wynik;
}

std::vector<std::u32string> slowa_zapytania(const std::string& zapytanie) {
  auto wynik = slowa(zapytanie, kNajkrotszeSlowoZapytania);
  return wynik.empty() ? slowa(zapytanie) : wynik;
}

double podobienstwo(const std::vector<std::u32string>& zapytanie,
                    const std::vector<std::u32string>& tekst) {
  if (zapytanie.empty() || tekst.empty()) return 0.0;
  double suma = 0.0;
  for (const auto& slowo : zapytanie) {
    double najlepsze = 0.0;
    for (const auto& inne : tekst) najlepsze = std::max(najlepsze, podobienstwo_slow(slowo, inne));
    if (najlepsze >= kProgSlowa) suma += najlepsze;
  }
  // Dividing by the query's word count means extra words in the text cost nothing, so the
  // arguments are not interchangeable. Query "kawa rano" against "kawy" gives (0.5 + 0) / 2 =
  // 0.25.
  return suma / static_cast<double>(zapytanie.size());
}

}  // namespace axo::rdzen::dane
