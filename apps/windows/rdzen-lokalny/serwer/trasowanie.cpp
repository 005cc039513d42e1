/*
 * Picks the route for a request by comparing path segments one by one, and offers two text
 * helpers: a query string parser and a nesting check to run before JSON parsing. The matcher goes
 * through the whole route list even after a hit, because it also gathers the methods the path
 * accepts. That lets the caller tell an unknown path from a known one asked for with the wrong
 * method.
 */
#include "serwer/trasowanie.hpp"

#include "serwer/narzedzia.hpp"

namespace axo::rdzen {

namespace {
// Empty segments are kept: "/a//b" gives "a", "", "b", and "/a/" has one segment more than "/a",
// so the two do not match the same route. The views point into the caller's text.
std::vector<std::string_view> segmenty(std::string_view sciezka) {
  std::vector<std::string_view> wynik;
  if (sciezka.empty() || sciezka.front() != '/') return wynik;
  std::size_t poczatek = 1;
  for (;;) {
    const auto koniec = sciezka.find('/', poczatek);
    wynik.push_back(sciezka.substr(
        poczatek, koniec == std::string_view::npos ? std::string_view::npos : koniec - poczatek));
    if (koniec == std::string_view::npos) break;
    poczatek = koniec + 1;
  }
  return wynik;
}
}  // namespace

Dopasowanie dopasuj(const std::vector<Trasa>& trasy, std::string_view metoda,
                    std::string_view sciezka) {
  Dopasowanie wynik;
  const auto czesci = segmenty(sciezka);
  for (const auto& trasa : trasy) {
    const auto wzorzec = segmenty(trasa.wzorzec);
    if (wzorzec.size() != czesci.size()) continue;
    std::vector<std::string> parametry;
    bool pasuje = true;
    bool bledne = false;
    for (std::size_t i = 0; i < wzorzec.size() && pasuje; ++i) {
      if (wzorzec[i] == "{}") {
        if (czesci[i].empty()) {
          pasuje = false;
        } else if (auto zdekodowany = dekoduj_procenty(czesci[i], false)) {
          parametry.push_back(std::move(*zdekodowany));
        } else {
          // The route still matches, so the caller can report bad encoding instead of an unknown
          // path. The broken value is not added to parametry.
          bledne = true;
        }
      } else {
        pasuje = wzorzec[i] == czesci[i];
      }
    }
    if (!pasuje) continue;
    wynik.sciezka_znana = true;
    if (!wynik.dozwolone.empty()) wynik.dozwolone += ", ";
    wynik.dozwolone += trasa.metoda;
    // The first matching route in the list wins.
    if (trasa.metoda == metoda && !wynik.trasa) {
      wynik.trasa = &trasa;
      wynik.parametry = std::move(parametry);
      wynik.bledne_kodowanie = bledne;
    }
  }
  return wynik;
}

std::optional<std::map<std::string, std::string>> rozbierz_zapytanie(std::string_view zapytanie) {
  std::map<std::string, std::string> wynik;
  std::size_t poczatek = 0;
  while (poczatek <= zapytanie.size()) {
    auto koniec = zapytanie.find('&', poczatek);
    if (koniec == std::string_view::npos) koniec = zapytanie.size();
    const auto para = zapytanie.substr(poczatek, koniec - poczatek);
    if (!para.empty()) {
      // Splits at the first "=": "a=b=c" gives "b=c" for "a", and a bare "a" gets an empty value.
      const auto rownosc = para.find('=');
      auto nazwa = dekoduj_procenty(para.substr(0, rownosc), true);
      auto wartosc = dekoduj_procenty(
          rownosc == std::string_view::npos ? std::string_view() : para.substr(rownosc + 1), true);
      if (!nazwa || !wartosc) return std::nullopt;
      wynik.emplace(std::move(*nazwa), std::move(*wartosc));
    }
    poczatek = koniec + 1;
  }
  return wynik;
}

// Brackets inside strings are skipped. With maks 2, "[[1]]" passes and "[[[" fails at its third
// bracket. Balance is not checked here.
bool glebokosc_json_dopuszczalna(std::string_view tekst, int maks) {
  int glebokosc = 0;
  bool w_napisie = false;
  bool ucieczka = false;
  for (const char z : tekst) {
    if (w_napisie) {
      if (ucieczka) {
        ucieczka = false;
      } else if (z == '\\') {
        ucieczka = true;
      } else if (z == '"') {
        w_napisie = false;
      }
      continue;
    }
    if (z == '"') {
      w_napisie = true;
    } else if (z == '[' || z == '{') {
      if (++glebokosc > maks) return false;
    } else if (z == ']' || z == '}') {
      --glebokosc;
    }
  }
  return true;
}

}  // namespace axo::rdzen
