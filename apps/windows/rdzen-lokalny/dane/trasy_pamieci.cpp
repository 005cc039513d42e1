// The audit log with undo, and the assistant's memory whose changes undo restores.

#include <algorithm>
#include <cmath>

#include "narzedzia.hpp"
#include "podobienstwo.hpp"
#include "trasy.hpp"

namespace axo::rdzen::dane {

namespace {

using nlohmann::json;

// Upper limit as counted by dlugosc_znakow. The error text in sprawdz_tekst spells out 2000, so
// both must change together.
constexpr std::size_t kNajdluzszyWpis = 2000;

// wpis_pamieci reads these columns by position, 0 to 6, and the search route reads 2 and 4 itself,
// so reordering them means changing both. The trailing space lets callers append WHERE.
constexpr const char* kKolumnyPamieci =
    "SELECT id, rodzaj, tekst, zrodlo, utworzono, pewnosc, potwierdzono FROM pamiec ";

// Builds the JSON from the row the statement stands on, so krok() must have returned true before.
// reviewedAt is left out, not null, when potwierdzono is empty.
json wpis_pamieci(const Zapytanie& z) {
  json wpis = {{"id", z.tekst(0)},
               {"kind", z.tekst(1)},
               {"text", z.tekst(2)},
               {"source", z.tekst(3)},
               {"createdAt", czas_iso(z.liczba(4))},
               {"confidence", z.rzeczywista(5)}};
  if (!z.pusta(6)) wpis["reviewedAt"] = czas_iso(z.liczba(6));
  return wpis;
}

// Loads one entry, treating a deleted one as not found. It takes blokada() itself, and the PUT
// route calls it inside a Transakcja, so the lock must remain obtainable there.
json wczytaj_wpis(Baza& baza, const std::string& id) {
  std::lock_guard zamek(baza.blokada());
  auto z = baza.przygotuj(std::string(kKolumnyPamieci) + "WHERE id = ? AND usunieto IS NULL");
  z.wiaz(1, id);
  if (!z.krok()) nie_znaleziono("Nie ma takiego wpisu pamięci.");
  return wpis_pamieci(z);
}

std::string sprawdz_rodzaj(const std::string& rodzaj) {
  if (rodzaj != "short_term" && rodzaj != "long_term" && rodzaj != "process") {
    zly_wniosek("Pole kind musi mieć wartość short_term, long_term albo process.");
  }
  return rodzaj;
}

// Measures the trimmed text, so " a " counts as 1 and is refused, and returns that trimmed text,
// which callers must store in place of the input.
std::string sprawdz_tekst(const std::string& tekst) {
  auto przyciety = przytnij(tekst);
  const auto dlugosc = dlugosc_znakow(przyciety);
  if (dlugosc < 2 || dlugosc > kNajdluzszyWpis) {
    zly_wniosek("Treść wpisu musi mieć od 2 do 2000 znaków.");
  }
  return przyciety;
}

// Called after the change is committed, so subscribers do not hear of one that failed. An
// id_audytu of 0 means that no audit entry was written and suppresses the second event.
void opublikuj_zmiane(Publikator& publikator, const std::string& id, const char* zmiana,
                      std::int64_t id_audytu) {
  publikator.opublikuj("memory.changed", {{"id", id}, {"change", zmiana}});
  if (id_audytu > 0) publikator.opublikuj("audit.entry", {{"id", id_audytu}});
}

// --- undo -------------------------------------------------------------------------------------

struct Cofniecie {
  std::string pamiec;  // memory entry touched by the undo, empty when none
  const char* zmiana = "";
};

// Reverses one audited action using the data saved with it. It runs inside the caller's
// transaction and refuses by throwing, so a refused undo gets no audit entry. The memory updates
// carry a condition on usunieto, and zero changed rows means the entry has moved on since; that
// count must be read before any other write.
Cofniecie cofnij_czynnosc(Baza& baza, const std::string& czynnosc, const json& dane,
                          std::int64_t teraz) {
  // Also covers saved data that failed to parse: contains() is false on anything that is not an
  // object, so the undo ends in this conflict and not in a lookup error.
  const auto tekst = [&](const char* klucz) {
    if (!dane.contains(klucz) || !dane[klucz].is_string()) {
      konflikt("Tego działania nie można cofnąć.");
    }
    return dane[klucz].get<std::string>();
  };
  if (czynnosc == "memory.delete") {
    const auto id = tekst("pamiec");
    baza.wykonaj("UPDATE pamiec SET usunieto = NULL WHERE id = ? AND usunieto IS NOT NULL", {id});
    if (baza.zmienione_wiersze() == 0) konflikt("Wpis pamięci nie jest już usunięty.");
    return {id, "restore"};
  }
  if (czynnosc == "memory.write") {
    const auto id = tekst("pamiec");
    baza.wykonaj("UPDATE pamiec SET usunieto = ? WHERE id = ? AND usunieto IS NULL", {teraz, id});
    if (baza.zmienione_wiersze() == 0) konflikt("Wpis pamięci został już usunięty.");
    return {id, "delete"};
  }
  if (czynnosc == "memory.update") {
    const auto id = tekst("pamiec");
    // Puts back the text, kind and confidence that PUT saved under these keys. Without a saved
    // confidence, 1.0 is used.
    baza.wykonaj(
        "UPDATE pamiec SET tekst = ?, rodzaj = ?, pewnosc = ? WHERE id = ? AND usunieto IS NULL",
        {tekst("tekst"), tekst("rodzaj"), dane.value("pewnosc", 1.0), id});
    if (baza.zmienione_wiersze() == 0) konflikt("Wpis pamięci został usunięty.");
    return {id, "update"};
  }
  if (czynnosc == "autonomy.update") {
    if (!dane.contains("poziom") || !dane["poziom"].is_number_integer()) {
      konflikt("Tego działania nie można cofnąć.");
    }
    ustaw_poziom_autonomii(baza, tekst("kategoria"), dane["poziom"].get<std::int64_t>());
    // No memory entry was touched; the empty id tells the route to skip memory.changed.
    return {};
  }
  // An action without a branch above ends here, audit.undo included, so an undo cannot itself be
  // undone. konflikt must not return, as no value follows.
  konflikt("Tego działania nie można cofnąć.");
}

}  // namespace

// Registers the audit and memory routes. Writing, editing and deleting a memory save in the audit
// entry's cofniecie what cofnij_czynnosc later needs, so the keys written here and read there must
// match. Handlers hold baza and publikator by reference, so both must outlive trasy.
void trasy_audytu_i_pamieci(std::vector<Trasa>& trasy, Baza& baza, Publikator& publikator) {
  trasy.push_back({"GET", "/api/audyt", [&baza](const Zadanie& z) {
                     const auto limit = parametr_liczbowy(z, "limit", 50, 1, 500);
                     std::lock_guard zamek(baza.blokada());
                     auto zapytanie = baza.przygotuj(
                         "SELECT id, ts, aktor, czynnosc, poziom, wynik, do_cofniecia, "
                         "cofnieto_przez, opis FROM audyt ORDER BY ts DESC, id DESC LIMIT ?");
                     zapytanie.wiaz(1, limit);
                     json pozycje = json::array();
                     while (zapytanie.krok()) {
                       // undoable needs both a set do_cofniecia and an empty cofnieto_przez, so it
                       // turns false once the entry has been undone, and undoneBy then names the
                       // undoing entry.
                       json wpis = {{"id", zapytanie.liczba(0)},
                                    {"ts", czas_iso(zapytanie.liczba(1))},
                                    {"actor", zapytanie.tekst(2)},
                                    {"action", zapytanie.tekst(3)},
                                    {"level", zapytanie.tekst(4)},
                                    {"result", zapytanie.tekst(5)},
                                    {"undoable", zapytanie.liczba(6) != 0 && zapytanie.pusta(7)},
                                    {"details", zapytanie.tekst(8)}};
                       if (!zapytanie.pusta(7)) wpis["undoneBy"] = zapytanie.liczba(7);
                       pozycje.push_back(std::move(wpis));
                     }
                     return odpowiedz({{"items", std::move(pozycje)}});
                   }});

  trasy.push_back(
      {"POST", "/api/audyt/{}/cofnij", [&baza, &publikator](const Zadanie& z) {
         cialo_obiekt(z);
         const auto id = identyfikator_liczbowy(z.parametry.at(0), "wpis dziennika");
         Cofniecie cofniecie;
         std::int64_t id_cofniecia = 0;
         {
           // The check, the reversal, the new audit entry and the link back to the old one belong
           // in one transaction; otherwise an action could be reversed and still be offered for
           // undo.
           Transakcja transakcja(baza);
           std::string czynnosc, poziom;
           json dane;
           {
             auto zapytanie = baza.przygotuj(
                 "SELECT czynnosc, poziom, do_cofniecia, cofniecie, cofnieto_przez FROM audyt "
                 "WHERE id = ?");
             zapytanie.wiaz(1, id);
             if (!zapytanie.krok()) nie_znaleziono("Nie ma takiego wpisu w dzienniku.");
             czynnosc = zapytanie.tekst(0);
             poziom = zapytanie.tekst(1);
             if (!zapytanie.pusta(4)) konflikt("To działanie zostało już cofnięte.");
             if (zapytanie.liczba(2) == 0 || zapytanie.pusta(3)) {
               konflikt("Tego działania nie można cofnąć.");
             }
             dane = json::parse(zapytanie.tekst(3), nullptr, false);
           }
           cofniecie = cofnij_czynnosc(baza, czynnosc, dane, z.teraz);
           WpisAudytu wpis{aktor_urzadzenia(z), "audit.undo", poziom};
           wpis.cofniecie = {{"wpis", id}};
           wpis.opis = "Cofnięto wpis " + std::to_string(id) + " (" + czynnosc + ")";
           id_cofniecia = zapisz_audyt(baza, z.teraz, wpis);
           // This link is what makes a second undo of the same entry stop at the conflict above.
           baza.wykonaj("UPDATE audyt SET cofnieto_przez = ? WHERE id = ?", {id_cofniecia, id});
           transakcja.zatwierdz();
         }
         if (!cofniecie.pamiec.empty()) {
           publikator.opublikuj("memory.changed",
                                {{"id", cofniecie.pamiec}, {"change", cofniecie.zmiana}});
         }
         publikator.opublikuj("audit.entry", {{"id", id_cofniecia}, {"action", "audit.undo"}});
         return odpowiedz({{"undone", id}, {"auditId", id_cofniecia}});
       }});

  trasy.push_back({"GET", "/api/pamiec/przeglad", [&baza](const Zadanie& z) {
                     const auto limit = parametr_liczbowy(z, "limit", 50, 1, 200);
                     std::lock_guard zamek(baza.blokada());
                     // Entries not confirmed in the last 90 days come first, the least certain
                     // before the rest.
                     auto zapytanie = baza.przygotuj(
                         std::string(kKolumnyPamieci) +
                         "WHERE usunieto IS NULL ORDER BY "
                         "(potwierdzono IS NOT NULL AND potwierdzono > ?1 - 90 * 86400), pewnosc, "
                         "utworzono DESC, id LIMIT ?2");
                     // ?1 is the current time in seconds, so the cutoff lies 90 * 86400 = 7776000
                     // seconds back. An entry confirmed 10 days ago gives 1, one confirmed 100
                     // days ago gives 0, and 0 sorts first; an entry without a confirmation also
                     // gives 0, through the IS NOT NULL test.
                     zapytanie.wiaz(1, z.teraz).wiaz(2, limit);
                     json pozycje = json::array();
                     while (zapytanie.krok()) pozycje.push_back(wpis_pamieci(zapytanie));
                     return odpowiedz({{"items", std::move(pozycje)}});
                   }});

  trasy.push_back(
      {"GET", "/api/pamiec/szukaj", [&baza](const Zadanie& z) {
         const auto it = z.zapytanie.find("q");
         const auto q = it == z.zapytanie.end() ? std::string() : przytnij(it->second);
         if (q.empty()) zly_wniosek("Podaj zapytanie w parametrze q.");
         if (dlugosc_znakow(q) > 500)
           zly_wniosek("Zapytanie jest za długie (najwyżej 500 znaków).");
         const auto limit = parametr_liczbowy(z, "limit", 30, 1, 100);
         const auto slowa_q = slowa_zapytania(q);
         struct Trafienie {
           double odleglosc;
           std::int64_t utworzono;
           json wpis;
         };
         std::vector<Trafienie> trafienia;
         {
           std::lock_guard zamek(baza.blokada());
           // Reads the live entries with no LIMIT, since the ranking is worked out here and not in
           // SQL; the limit can apply only after sorting.
           auto zapytanie = baza.przygotuj(std::string(kKolumnyPamieci) + "WHERE usunieto IS NULL");
           while (zapytanie.krok()) {
             const double zgodnosc = podobienstwo(slowa_q, slowa(zapytanie.tekst(2)));
             // Entries with no similarity are dropped, so a search may return fewer than limit
             // items, or none.
             if (zgodnosc <= 0.0) continue;
             // Turns similarity into a distance with three decimals: 0.6667 gives 0.3333, times
             // 1000 is 333.3, rounded to 333 and returned as 0.333. Rounding before the sort lets
             // nearly equal hits tie, and the newer one then wins.
             const double odleglosc = std::round((1.0 - zgodnosc) * 1000.0) / 1000.0;
             trafienia.push_back({odleglosc, zapytanie.liczba(4), wpis_pamieci(zapytanie)});
           }
         }
         // Nearest first, then newest. Distances rounded to the same thousandth are exactly equal,
         // so != separates only real differences; full ties keep the row order.
         std::stable_sort(trafienia.begin(), trafienia.end(), [](const auto& a, const auto& b) {
           return a.odleglosc != b.odleglosc ? a.odleglosc < b.odleglosc
                                             : a.utworzono > b.utworzono;
         });
         json pozycje = json::array();
         for (auto& t : trafienia) {
           if (std::cmp_greater_equal(pozycje.size(), limit)) break;
           t.wpis["distance"] = t.odleglosc;
           pozycje.push_back(std::move(t.wpis));
         }
         return odpowiedz({{"items", std::move(pozycje)}});
       }});

  trasy.push_back(
      {"POST", "/api/pamiec", [&baza, &publikator](const Zadanie& z) {
         const auto& cialo = cialo_obiekt(z);
         const auto rodzaj = sprawdz_rodzaj(wymagane_pole_tekstowe(cialo, "kind"));
         const auto tekst = sprawdz_tekst(wymagane_pole_tekstowe(cialo, "text"));
         // Without a source value "user" is used; one sent as blanks is trimmed to nothing and
         // refused.
         const auto zrodlo = przytnij(pole_tekstowe(cialo, "source").value_or("user"));
         if (zrodlo.empty() || dlugosc_znakow(zrodlo) > 40) {
           zly_wniosek("Pole source musi mieć od 1 do 40 znaków.");
         }
         const auto id = nowy_identyfikator("mem");
         std::int64_t id_audytu = 0;
         {
           Transakcja transakcja(baza);
           // An entry from "user" is stored with confidence 1.0 and as confirmed now. Another
           // source gets 0.8 and no confirmation, which keeps it in the first group of the review
           // list until it is confirmed or edited.
           baza.wykonaj(
               "INSERT INTO pamiec (id, rodzaj, tekst, zrodlo, utworzono, pewnosc, potwierdzono) "
               "VALUES (?, ?, ?, ?, ?, ?, ?)",
               {id, rodzaj, tekst, zrodlo, z.teraz, zrodlo == "user" ? 1.0 : 0.8,
                zrodlo == "user" ? Wartosc{z.teraz} : Wartosc{nullptr}});
           WpisAudytu wpis{aktor_urzadzenia(z), "memory.write", "change"};
           wpis.do_cofniecia = true;
           wpis.cofniecie = {{"pamiec", id}};
           wpis.opis = "Zapis w pamięci";
           id_audytu = zapisz_audyt(baza, z.teraz, wpis);
           transakcja.zatwierdz();
         }
         opublikuj_zmiane(publikator, id, "write", id_audytu);
         return odpowiedz(wczytaj_wpis(baza, id), 201);
       }});

  trasy.push_back(
      {"PUT", "/api/pamiec/{}", [&baza, &publikator](const Zadanie& z) {
         const std::string& id = z.parametry.at(0);
         const auto& cialo = cialo_obiekt(z);
         const auto nowy_tekst = pole_tekstowe(cialo, "text");
         const auto nowy_rodzaj = pole_tekstowe(cialo, "kind");
         if (!nowy_tekst && !nowy_rodzaj) zly_wniosek("Podaj text albo kind.");
         const auto tekst = nowy_tekst ? std::optional(sprawdz_tekst(*nowy_tekst)) : std::nullopt;
         if (nowy_rodzaj) sprawdz_rodzaj(*nowy_rodzaj);
         std::int64_t id_audytu = 0;
         {
           Transakcja transakcja(baza);
           // Read inside the transaction, so the values saved for undo are those the UPDATE
           // replaces. It also throws for a missing or deleted entry, which is why the UPDATE can
           // filter on id alone.
           const auto przed = wczytaj_wpis(baza, id);
           // Editing counts as confirming: confidence goes to 1.0 and potwierdzono to now, even
           // when only the kind changes.
           baza.wykonaj(
               "UPDATE pamiec SET tekst = ?, rodzaj = ?, pewnosc = 1.0, potwierdzono = ? "
               "WHERE id = ?",
               {tekst.value_or(przed["text"].get<std::string>()),
                nowy_rodzaj.value_or(przed["kind"].get<std::string>()), z.teraz, id});
           WpisAudytu wpis{aktor_urzadzenia(z), "memory.update", "change"};
           wpis.do_cofniecia = true;
           wpis.cofniecie = {{"pamiec", id},
                             {"tekst", przed["text"]},
                             {"rodzaj", przed["kind"]},
                             {"pewnosc", przed["confidence"]}};
           wpis.opis = "Zmiana wpisu pamięci";
           id_audytu = zapisz_audyt(baza, z.teraz, wpis);
           transakcja.zatwierdz();
         }
         opublikuj_zmiane(publikator, id, "update", id_audytu);
         return odpowiedz(wczytaj_wpis(baza, id));
       }});

  trasy.push_back({"DELETE", "/api/pamiec/{}", [&baza, &publikator](const Zadanie& z) {
                     const std::string& id = z.parametry.at(0);
                     std::int64_t id_audytu = 0;
                     {
                       Transakcja transakcja(baza);
                       // A soft delete: the row keeps its content and only usunieto is set, so
                       // undo can bring it back. A second DELETE matches no row and gives not
                       // found.
                       baza.wykonaj(
                           "UPDATE pamiec SET usunieto = ? WHERE id = ? AND usunieto IS NULL",
                           {z.teraz, id});
                       if (baza.zmienione_wiersze() == 0) {
                         nie_znaleziono("Nie ma takiego wpisu pamięci.");
                       }
                       WpisAudytu wpis{aktor_urzadzenia(z), "memory.delete", "change"};
                       wpis.do_cofniecia = true;
                       wpis.cofniecie = {{"pamiec", id}};
                       wpis.opis = "Usunięcie wpisu pamięci";
                       id_audytu = zapisz_audyt(baza, z.teraz, wpis);
                       transakcja.zatwierdz();
                     }
                     opublikuj_zmiane(publikator, id, "delete", id_audytu);
                     return odpowiedz({{"id", id}, {"undoAuditId", id_audytu}});
                   }});

  trasy.push_back({"POST", "/api/pamiec/{}/potwierdz", [&baza, &publikator](const Zadanie& z) {
                     cialo_obiekt(z);
                     const std::string& id = z.parametry.at(0);
                     {
                       // A single statement needs no Transakcja, but the lock must span the UPDATE
                       // and zmienione_wiersze(), or a write from another thread could change the
                       // count in between.
                       std::lock_guard zamek(baza.blokada());
                       baza.wykonaj(
                           "UPDATE pamiec SET potwierdzono = ?, pewnosc = 1.0 "
                           "WHERE id = ? AND usunieto IS NULL",
                           {z.teraz, id});
                       if (baza.zmienione_wiersze() == 0) {
                         nie_znaleziono("Nie ma takiego wpisu pamięci.");
                       }
                     }
                     // Confirming writes no audit entry, hence the 0, and so there is nothing to
                     // undo it by.
                     opublikuj_zmiane(publikator, id, "confirm", 0);
                     return odpowiedz(wczytaj_wpis(baza, id));
                   }});
}

}  // namespace axo::rdzen::dane
