#pragma once
// A lexical similarity good enough for searching memory by meaning on a local core: words are
// folded (lower case, Polish letters without diacritics) and compared by character trigrams, so
// inflected forms of the same word still match ("kawa", "kawę", "kawy").

#include <string>
#include <vector>

namespace axo::rdzen::dane {

// The folded words of a text, those shorter than najkrotsze code points left out.
std::vector<std::u32string> slowa(const std::string& tekst, std::size_t najkrotsze = 1);

// The words of a query: short words ("w", "na") only when the query has nothing longer.
std::vector<std::u32string> slowa_zapytania(const std::string& zapytanie);

// 0 for texts with nothing in common, 1 when every query word appears in the text.
double podobienstwo(const std::vector<std::u32string>& zapytanie,
                    const std::vector<std::u32string>& tekst);

}  // namespace axo::rdzen::dane
