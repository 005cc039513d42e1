#pragma once
// A lexical similarity good enough for searching memory by meaning on a local core: words are
// folded (lower case, Polish letters without diacritics) and compared by character trigrams, so
// inflected forms of the same word still match ("kawa", "kawę", "kawy").

#include <string>
#include <vector>

namespace axo::rdzen::dane {

std::vector<std::u32string> slowa(const std::string& tekst);

// 0 for texts with nothing in common, 1 when every query word appears in the text.
double podobienstwo(const std::vector<std::u32string>& zapytanie,
                    const std::vector<std::u32string>& tekst);

}  // namespace axo::rdzen::dane
