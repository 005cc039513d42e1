// Autonomy of mail replies per category, and the default level for categories without their own.

#include "narzedzia.hpp"
#include "trasy.hpp"

namespace axo::rdzen::dane {

namespace {

using nlohmann::json;

constexpr std::int64_t kNajwyzszyPoziom = 3;
constexpr const char* kKategoriaDomyslna = "*";

// Falls back to 1 when nothing is stored. The stored text must be numeric, or std::stoll throws.
std::int64_t poziom_domyslny(Baza& baza) {
  const auto wartosc = odczytaj_wartosc(baza, "autonomia_domyslna");
  return wartosc ? std::stoll(*wartosc) : 1;
}

json autonomia(Baza& baza) {
  // Held across both the category rows and the default level, so the answer describes one state.
  std::lock_guard zamek(baza.blokada());
  auto zapytanie = baza.przygotuj(
      "SELECT kategoria, poziom, maks, opis FROM autonomia ORDER BY kolejnosc, kategoria");
  json pozycje = json::array();
  while (zapytanie.krok()) {
    pozycje.push_back({{"category", zapytanie.tekst(0)},
                       {"level", zapytanie.liczba(1)},
                       {"lockedMaxLevel", zapytanie.liczba(2)},
                       {"description", zapytanie.tekst(3)}});
  }
  return json{{"defaultLevel", poziom_domyslny(baza)}, {"items", std::move(pozycje)}};
}

// Accepts integers from 0 to 3; 2.0 is refused because JSON parses it as a floating-point number.
// Level 3 passes here and is turned down by ustaw_poziom_autonomii with a 403.
std::int64_t poziom_z_ciala(const Zadanie& z) {
  const auto& cialo = cialo_obiekt(z);
  const auto it = cialo.find("level");
  if (it == cialo.end()) zly_wniosek("Brak pola level.");
  if (!it->is_number_integer()) zly_wniosek("Pole level musi być liczbą całkowitą od 0 do 3.");
  const auto poziom = it->get<std::int64_t>();
  if (poziom < 0 || poziom > kNajwyzszyPoziom) {
    zly_wniosek("Pole level musi być liczbą całkowitą od 0 do 3.");
  }
  return poziom;
}

}  // namespace

// Sets a category's level (or the default for "*") and returns the previous one. Used by the
// PUT route and by undo, so both respect the server's locks the same way.
std::int64_t ustaw_poziom_autonomii(Baza& baza, const std::string& kategoria, std::int64_t poziom) {
  std::lock_guard zamek(baza.blokada());
  // Tested before the category is looked up, so level 3 gets the 403 for the default and for
  // unknown categories too.
  if (poziom >= kNajwyzszyPoziom) {
    throw BladApi(403, "E_FORBIDDEN",
                  "Poziomu 3 nie można włączyć bez potwierdzenia biometrycznego na telefonie.");
  }
  // The default has no row and no maks of its own, so only the level 3 rule limits it.
  if (kategoria == kKategoriaDomyslna) {
    const auto poprzedni = poziom_domyslny(baza);
    zapisz_wartosc(baza, "autonomia_domyslna", std::to_string(poziom));
    return poprzedni;
  }
  auto zapytanie = baza.przygotuj("SELECT poziom, maks FROM autonomia WHERE kategoria = ?");
  zapytanie.wiaz(1, kategoria);
  if (!zapytanie.krok()) nie_znaleziono("Nie ma kategorii „" + kategoria + "”.");
  const auto poprzedni = zapytanie.liczba(0);
  const auto maks = zapytanie.liczba(1);
  // With finanse at maks 0, level 1 is reported as locked; with urzedy at maks 1, level 2 is
  // reported as limited to 1.
  if (poziom > maks) {
    konflikt(maks == 0 ? "Kategoria „" + kategoria + "” jest zablokowana na serwerze."
                       : "Poziom kategorii „" + kategoria + "” jest ograniczony na serwerze do " +
                             std::to_string(maks) + ".");
  }
  baza.wykonaj("UPDATE autonomia SET poziom = ? WHERE kategoria = ?", {poziom, kategoria});
  return poprzedni;
}

void trasy_autonomii(std::vector<Trasa>& trasy, Baza& baza, Publikator& publikator) {
  trasy.push_back(
      {"GET", "/api/autonomia", [&baza](const Zadanie&) { return odpowiedz(autonomia(baza)); }});

  trasy.push_back(
      {"PUT", "/api/autonomia/{}",
       [&baza, &publikator](const Zadanie& z) {
         const std::string& kategoria = z.parametry.at(0);
         const auto poziom = poziom_z_ciala(z);
         // Declared outside the block because the id is needed after the transaction has ended.
         std::int64_t id_wpisu = 0;
         {
           Transakcja transakcja(baza);
           const auto poprzedni = ustaw_poziom_autonomii(baza, kategoria, poziom);
           WpisAudytu wpis{aktor_urzadzenia(z), "autonomy.update", "critical"};
           // Setting the level a category already has is still audited, but offers nothing to
           // undo. For rodzina going from 2 to 1, the undo data stores 2.
           wpis.do_cofniecia = poprzedni != poziom;
           wpis.cofniecie = {{"kategoria", kategoria}, {"poziom", poprzedni}};
           wpis.opis =
               kategoria + ": " + std::to_string(poprzedni) + " → " + std::to_string(poziom);
           id_wpisu = zapisz_audyt(baza, z.teraz, wpis);
           transakcja.zatwierdz();
         }
         // Published only after the commit, so listeners do not hear of an entry that was never
         // stored. If any step above throws, this line is not reached.
         publikator.opublikuj("audit.entry", {{"id", id_wpisu}, {"action", "autonomy.update"}});
         return odpowiedz({{"category", kategoria}, {"level", poziom}});
       },
       true});
}

}  // namespace axo::rdzen::dane
