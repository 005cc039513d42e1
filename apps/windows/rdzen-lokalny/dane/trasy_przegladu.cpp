// The state summary, decisions, agent jobs, context, calendar and cost.

#include <cmath>

#include "narzedzia.hpp"
#include "trasy.hpp"

namespace axo::rdzen::dane {

namespace {

using nlohmann::json;

// Registers the read-only overview routes and holds the counters and the agent-job writer that
// other code can call. A request runs its lambda, which prepares a query on the shared Baza, turns
// the rows into JSON and wraps them in an Odpowiedz. Rows are read while baza.blokada() is held,
// and the route helpers take that lock themselves. kontekst calls policz with the lock already
// held, so the mutex must allow the same thread to lock it again.
std::int64_t policz(Baza& baza, const char* sql, const std::vector<Wartosc>& parametry = {}) {
  std::lock_guard zamek(baza.blokada());
  auto zapytanie = baza.przygotuj(sql);
  zapytanie.wiaz_wszystkie(parametry);
  return zapytanie.krok() ? zapytanie.liczba(0) : 0;
}

// An empty stan binds NULL, which makes the WHERE clause true for every row, so one statement
// serves both the filtered and the full list. The comparison in ORDER BY gives 0 for pending rows
// and 1 for the rest, which puts open decisions first, newest first within each group.
json decyzje(Baza& baza, const std::optional<std::string>& stan) {
  std::lock_guard zamek(baza.blokada());
  auto zapytanie = baza.przygotuj(
      "SELECT id, tytul, podsumowanie, stan, nieodwracalna, konto, miejsce, punkt, pierwszy_raz "
      "FROM decyzje WHERE (?1 IS NULL OR stan = ?1) "
      "ORDER BY stan <> 'pending', pierwszy_raz DESC, id");
  zapytanie.wiaz(1, stan ? Wartosc{*stan} : Wartosc{nullptr});
  json pozycje = json::array();
  while (zapytanie.krok()) {
    // Nullable columns are sent as JSON null, so each item carries the same keys. The indexes
    // follow the SELECT list and must move with it.
    json d = {{"id", zapytanie.tekst(0)},
              {"title", zapytanie.tekst(1)},
              {"summary", zapytanie.tekst(2)},
              {"state", zapytanie.tekst(3)},
              {"irreversible", zapytanie.liczba(4) != 0},
              {"account", zapytanie.pusta(5) ? json(nullptr) : json(zapytanie.tekst(5))},
              {"place", zapytanie.pusta(6) ? json(nullptr) : json(zapytanie.tekst(6))},
              {"pointNr", zapytanie.pusta(7) ? json(nullptr) : json(zapytanie.liczba(7))},
              {"firstSeenAt", czas_iso(zapytanie.liczba(8))}};
    pozycje.push_back(std::move(d));
  }
  return json{{"items", std::move(pozycje)}};
}

// Jobs are ranked by state before time: a running job last changed yesterday still comes before a
// completed one changed a minute ago. The id breaks ties so that the order stays stable between
// requests.
json zlecenia(Baza& baza) {
  std::lock_guard zamek(baza.blokada());
  auto zapytanie = baza.przygotuj(
      "SELECT id, tytul, rola, stan, koszt, utworzono, zmieniono FROM zlecenia ORDER BY "
      "CASE stan WHEN 'running' THEN 0 WHEN 'awaiting_decision' THEN 1 WHEN 'queued' THEN 2 "
      "ELSE 3 END, zmieniono DESC, id");
  json pozycje = json::array();
  while (zapytanie.krok()) {
    json z = {{"id", zapytanie.tekst(0)},
              {"title", zapytanie.tekst(1)},
              {"role", zapytanie.tekst(2)},
              {"state", zapytanie.tekst(3)},
              {"createdAt", czas_iso(zapytanie.liczba(5))},
              {"updatedAt", czas_iso(zapytanie.liczba(6))}};
    // A job without a recorded cost has no costUsd key at all, which keeps "unknown" apart from a
    // real cost of 0.
    if (!zapytanie.pusta(4)) z["costUsd"] = zapytanie.rzeczywista(4);
    pozycje.push_back(std::move(z));
  }
  return json{{"items", std::move(pozycje)}};
}

// Reads the row the statement currently stands on, so krok() must have returned true first. The
// indexes match the column order in kKolumnyWydarzenia, and each calendar query has to start with
// that text.
json wydarzenie(const Zapytanie& z) {
  return json{{"id", z.tekst(0)},
              {"start", czas_iso(z.liczba(1))},
              {"end", czas_iso(z.liczba(2))},
              {"allDay", z.liczba(3) != 0},
              {"summary", z.tekst(4)},
              {"location", z.pusta(5) ? json(nullptr) : json(z.tekst(5))}};
}

// The trailing space matters, because callers append their WHERE clause directly.
constexpr const char* kKolumnyWydarzenia =
    "SELECT id, poczatek, koniec, caly_dzien, tytul, miejsce FROM kalendarz ";

// The lock is held across all the queries, so other threads that take it cannot change the data
// between the lists and the counts. teraz is passed in, which makes both calendar lists and
// generatedAt agree on one moment.
json kontekst(Baza& baza, std::int64_t teraz) {
  std::lock_guard zamek(baza.blokada());
  json teraz_lista = json::array();
  json doba = json::array();
  {
    // The start is inclusive and the end exclusive: an event from 1000 to 2000 is listed at 1000
    // but no longer at 2000.
    auto z = baza.przygotuj(std::string(kKolumnyWydarzenia) +
                            "WHERE poczatek <= ?1 AND koniec > ?1 ORDER BY poczatek, id");
    z.wiaz(1, teraz);
    while (z.krok()) teraz_lista.push_back(wydarzenie(z));
  }
  {
    // Starts strictly after teraz, so an event is never in both lists. With teraz = 1000, starts
    // from 1001 up to and including 87400 qualify.
    auto z = baza.przygotuj(std::string(kKolumnyWydarzenia) +
                            "WHERE poczatek > ?1 AND poczatek <= ?1 + 86400 ORDER BY poczatek, id");
    z.wiaz(1, teraz);
    while (z.krok()) doba.push_back(wydarzenie(z));
  }
  json pilne = json::array();
  {
    auto z = baza.przygotuj(
        "SELECT id, nazwa_nadawcy, nadawca, temat, odebrano FROM poczta "
        "WHERE etykieta = 'urgent' AND nieprzeczytana = 1 ORDER BY odebrano DESC, id DESC");
    while (z.krok()) {
      // Senders without a display name are shown by the nadawca column instead.
      const std::string nazwa = z.tekst(1).empty() ? z.tekst(2) : z.tekst(1);
      pilne.push_back({{"id", z.liczba(0)},
                       {"from", nazwa},
                       {"subject", z.tekst(3)},
                       {"receivedAt", czas_iso(z.liczba(4))}});
    }
  }
  // The phone count is stored as text. A missing value counts as 0, and a stored one has to begin
  // with a number for std::stoll.
  const auto telefon = odczytaj_wartosc(baza, "telefon");
  return json{{"generatedAt", czas_iso(teraz)},
              {"openDecisions", liczba_oczekujacych_decyzji(baza)},
              {"pendingApprovals", liczba_zadan_do_zatwierdzenia(baza)},
              {"calendar", {{"now", std::move(teraz_lista)}, {"next24h", std::move(doba)}}},
              {"unread",
               {{"mail", policz(baza, "SELECT COUNT(*) FROM poczta WHERE nieprzeczytana = 1")},
                {"phone", telefon ? std::stoll(*telefon) : 0},
                {"urgentMail", std::move(pilne)}}}};
}

}  // namespace

// Used by both /api/stan and kontekst, so the two screens count open decisions by the same rule.
std::int64_t liczba_oczekujacych_decyzji(Baza& baza) {
  return policz(baza, "SELECT COUNT(*) FROM decyzje WHERE stan = 'pending'");
}

std::int64_t liczba_zadan_do_zatwierdzenia(Baza& baza) {
  return policz(baza, "SELECT COUNT(*) FROM kolejka WHERE stan = 'pending_approval'");
}

// Counts only 'running' jobs; those in 'awaiting_decision' or 'queued' are left out. The /api/stan
// route has the same query inline, so a change to this rule belongs in both places.
std::int64_t liczba_pracujacych_agentow(Baza& baza) {
  return policz(baza, "SELECT COUNT(*) FROM zlecenia WHERE stan = 'running'");
}

// Records work that is already finished: the job goes in directly as 'completed', with its created
// and changed times both set to teraz.
void zapisz_prace_agenta(Baza& baza, std::int64_t teraz, const std::string& tytul,
                         const std::string& rola, double koszt) {
  baza.wykonaj(
      "INSERT INTO zlecenia (id, tytul, rola, stan, koszt, utworzono, zmieniono) "
      "VALUES (?, ?, ?, 'completed', ?, ?, ?)",
      {nowy_identyfikator("zl"), tytul, rola, koszt, teraz, teraz});
  // /api/koszt sums wywolania and not zlecenia. Without this row the job would show its own cost
  // but be missing from the total and the call count.
  baza.wykonaj("INSERT INTO wywolania (ts, koszt) VALUES (?, ?)", {teraz, koszt});
}

// The handlers keep a reference to baza, so it must outlive the route list. The publisher stays
// unused because none of these routes changes data.
void trasy_przegladu(std::vector<Trasa>& trasy, Baza& baza, Publikator& /*publikator*/) {
  trasy.push_back(
      {"GET", "/api/stan", [&baza](const Zadanie&) {
         // The rozmowy table may not exist, so it is checked before being queried and counts as 0
         // when absent.
         const std::int64_t rozmowy =
             tabela_istnieje(baza, "rozmowy") ? policz(baza, "SELECT COUNT(*) FROM rozmowy") : 0;
         return Odpowiedz{
             200,
             json{{"pendingDecisions", liczba_oczekujacych_decyzji(baza)},
                  {"conversations", rozmowy},
                  {"activeAgents",
                   policz(baza, "SELECT COUNT(*) FROM zlecenia WHERE stan = 'running'")},
                  {"pendingApprovals", liczba_zadan_do_zatwierdzenia(baza)},
                  {"unreadMail",
                   policz(baza, "SELECT COUNT(*) FROM poczta WHERE nieprzeczytana = 1")}},
             {},
             {}};
       }});

  trasy.push_back({"GET", "/api/decyzje", [&baza](const Zadanie& z) {
                     std::optional<std::string> stan;
                     if (const auto it = z.zapytanie.find("stan"); it != z.zapytanie.end()) {
                       // Leaving the parameter out means no filter, while an empty one is refused.
                       // A well-formed but unknown state is not an error and simply matches no
                       // rows.
                       if (it->second.empty() || it->second.size() > 40) {
                         zly_wniosek("Nieprawidłowy stan decyzji.");
                       }
                       stan = it->second;
                     }
                     return Odpowiedz{200, decyzje(baza, stan), {}, {}};
                   }});

  // The local core keeps its decisions in its own tables, so re-reading them is a plain read.
  // Nothing changes, so nothing is announced (an event would only make every screen reload).
  trasy.push_back({"POST", "/api/decyzje/odswiez", [&baza](const Zadanie& z) {
                     cialo_obiekt(z);
                     return odpowiedz(decyzje(baza, std::nullopt));
                   }});

  // Only returns the instruction and place of a decision; its state stays as it was.
  trasy.push_back({"POST", "/api/decyzje/{}/pokaz-w-sesji", [&baza](const Zadanie& z) {
                     cialo_obiekt(z);
                     std::lock_guard zamek(baza.blokada());
                     auto zapytanie = baza.przygotuj(
                         "SELECT stan, miejsce, polecenie FROM decyzje WHERE id = ?");
                     zapytanie.wiaz(1, z.parametry.at(0));
                     // The step has to succeed before any column is read. The code below relies on
                     // nie_znaleziono and konflikt not returning.
                     if (!zapytanie.krok()) nie_znaleziono("Nie ma takiej decyzji.");
                     if (zapytanie.tekst(0) != "pending") {
                       konflikt("Ta decyzja nie czeka już na rozstrzygnięcie.");
                     }
                     json wynik = {{"instruction", zapytanie.tekst(2)}};
                     // place is left out when the column is NULL, unlike in the decision list,
                     // where it is sent as null.
                     if (!zapytanie.pusta(1)) wynik["place"] = zapytanie.tekst(1);
                     return Odpowiedz{200, std::move(wynik), {}, {}};
                   }});

  trasy.push_back({"GET", "/api/zlecenia", [&baza](const Zadanie&) {
                     return Odpowiedz{200, zlecenia(baza), {}, {}};
                   }});

  trasy.push_back({"GET", "/api/kontekst", [&baza](const Zadanie& z) {
                     return Odpowiedz{200, kontekst(baza, z.teraz), {}, {}};
                   }});

  trasy.push_back({"GET", "/api/kalendarz", [&baza](const Zadanie& z) {
                     const auto limit = parametr_liczbowy(z, "limit", 20, 1, 200);
                     std::lock_guard zamek(baza.blokada());
                     // Only the end time is compared, so events already under way are listed along
                     // with future ones.
                     auto zapytanie =
                         baza.przygotuj(std::string(kKolumnyWydarzenia) +
                                        "WHERE koniec > ? ORDER BY poczatek, id LIMIT ?");
                     zapytanie.wiaz(1, z.teraz).wiaz(2, limit);
                     json pozycje = json::array();
                     while (zapytanie.krok()) pozycje.push_back(wydarzenie(zapytanie));
                     return Odpowiedz{200, json{{"items", std::move(pozycje)}}, {}, {}};
                   }});

  trasy.push_back(
      {"GET", "/api/koszt", [&baza](const Zadanie& z) {
         const auto dni = parametr_liczbowy(z, "dni", 1, 1, 366);
         std::lock_guard zamek(baza.blokada());
         auto zapytanie =
             baza.przygotuj("SELECT COALESCE(SUM(koszt), 0), COUNT(*) FROM wywolania WHERE ts > ?");
         // A rolling window, not calendar days: with dni = 1 and teraz = 1000000, calls later than
         // 913600 are counted.
         zapytanie.wiaz(1, z.teraz - dni * 86400);
         // An aggregate without GROUP BY always yields one row, so the result of the step is not
         // tested. COALESCE turns the NULL sum of an empty window into 0.
         zapytanie.krok();
         // Cents of a cent are enough; this keeps sums free of binary noise.
         const double koszt = std::round(zapytanie.rzeczywista(0) * 10000.0) / 10000.0;
         return Odpowiedz{
             200, json{{"costUsd", koszt}, {"calls", zapytanie.liczba(1)}, {"days", dni}}, {}, {}};
       }});
}

}  // namespace axo::rdzen::dane
