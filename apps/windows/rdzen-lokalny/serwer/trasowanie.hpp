#pragma once
// Matching requests to routes, query strings, and the guards applied to JSON bodies.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "obsluga.hpp"

namespace axo::rdzen {

struct Dopasowanie {
  const Trasa* trasa = nullptr;        // the route for this method and path, if any
  std::vector<std::string> parametry;  // percent-decoded {} segments
  bool sciezka_znana = false;          // some route has this path (with another method)
  std::string dozwolone;               // methods of that path, for the Allow header
  bool bledne_kodowanie = false;       // a {} segment with a broken percent escape
};

Dopasowanie dopasuj(const std::vector<Trasa>& trasy, std::string_view metoda,
                    std::string_view sciezka);

// Parameters of a query string (without the "?"); nullopt for a broken escape. A repeated name
// keeps its first value.
std::optional<std::map<std::string, std::string>> rozbierz_zapytanie(std::string_view zapytanie);

// Whether arrays and objects nest at most `maks` deep (the parser recurses on nesting).
bool glebokosc_json_dopuszczalna(std::string_view tekst, int maks);

}  // namespace axo::rdzen
