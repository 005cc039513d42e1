// Rated mail, reply drafts and the queue of replies waiting to be sent.

#include <array>

#include "narzedzia.hpp"
#include "trasy.hpp"

namespace axo::rdzen::dane {

namespace {

using nlohmann::json;

// tresc_odpowiedzi appends this only to replies scheduled without the user's approval, at autonomy
// level 2 or more.
const char* const kPodpisAsystenta = "Odpowiedź przygotował asystent Kelvra Official";

// Mail that "arrives" when the user asks for new mail, one message per request.
struct NowaWiadomosc {
  const char* nadawca;
  const char* nazwa;
  const char* temat;
  const char* fragment;
  const char* kategoria;
  // Decides more than display: "urgent" makes the refresh route raise a notification.
  const char* etykieta;
  double pewnosc;
  // nullptr fills an unused second place and is skipped when the reasons are written as JSON.
  std::array<const char*, 2> powody;
  const char* konto;
};

// Order matters: the stored counter poczta_pobrane is the index of the next message, so 0 delivers
// the first and 3 finds nothing left. Inserting or moving an entry changes what a database with a
// counter above 0 receives next.
constexpr std::array<NowaWiadomosc, 3> kNadchodzace{{
    {"j.malek@nordhaven.example",
     "Joanna Małek",
     "Spotkanie w sprawie wdrożenia",
     "Czy możemy spotkać się jutro o 10:00? Potrzebujemy decyzji w sprawie terminu wdrożenia.",
     "praca",
     "urgent",
     0.86,
     {"prośba o szybką odpowiedź", "termin jutro"},
     "marta@firma.example"},
    {"biuro@spoldzielnia.example",
     "Spółdzielnia Lipowa",
     "Odczyt liczników wody",
     "W przyszły wtorek między 8:00 a 12:00 odbędzie się odczyt liczników.",
     "urzedy",
     "info",
     0.77,
     {"informacja administracyjna", nullptr},
     "marta@dom.example"},
    {"kasia.nowak@dom.example",
     "Kasia Nowak",
     "Zdjęcia z wakacji",
     "Wrzuciłam zdjęcia do wspólnego albumu, zobacz koniecznie!",
     "rodzina",
     "important",
     0.68,
     {"bliska osoba", nullptr},
     "marta@dom.example"},
}};

// Tells whether the reasons stored with a message mark it as containing commands; it looks at the
// reasons, not at the mail text. One match is enough: "Prompt Injection" is lowered to "prompt
// injection" and found. Items that are not text are passed over.
bool zawiera_polecenia(const json& powody) {
  for (const auto& powod : powody) {
    if (!powod.is_string()) continue;
    std::string male = powod.get<std::string>();
    for (auto& znak : male) {
      if (znak >= 'A' && znak <= 'Z') znak = static_cast<char>(znak - 'A' + 'a');
    }
    if (male.find("injection") != std::string::npos || male.find("polecen") != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Effective autonomy level of a category: the set level capped by its maximum, so poziom 3 with
// maks 1 gives 1. MIN with two arguments is SQLite's per-row function, not the aggregate, so an
// unknown category yields no row and falls through to the stored default, then to 1. The draft
// route calls this inside a Transakcja, so the lock must be obtainable there.
std::int64_t poziom_kategorii(Baza& baza, const std::string& kategoria) {
  std::lock_guard zamek(baza.blokada());
  auto z = baza.przygotuj("SELECT MIN(poziom, maks) FROM autonomia WHERE kategoria = ?");
  z.wiaz(1, kategoria);
  if (z.krok()) return z.liczba(0);
  const auto domyslny = odczytaj_wartosc(baza, "autonomia_domyslna");
  return domyslny ? std::stoll(*domyslny) : 1;
}

// Reads the columns in the order of kKolumnySzkicu. jobId is null for a summary, which has no
// entry in the queue.
json szkic_json(const Zapytanie& z) {
  return json{{"id", z.tekst(0)},
              {"messageId", z.liczba(1)},
              {"state", z.tekst(2)},
              {"body", z.tekst(3)},
              {"jobId", z.pusta(4) ? json(nullptr) : json(z.liczba(4))},
              {"createdAt", czas_iso(z.liczba(5))}};
}

constexpr const char* kKolumnySzkicu =
    "SELECT id, wiadomosc, stan, tresc, zadanie, utworzono FROM szkice ";

// Joins greeting, thanks, body and closing; without a subject or an instruction a general sentence
// takes its place. The instruction is copied in word for word and must arrive trimmed, because a
// trailing space would hide its final mark from the test below.
std::string tresc_odpowiedzi(const std::string& temat, const std::string& polecenie,
                             bool z_podpisem) {
  std::string tresc = "Dzień dobry,\n\n";
  tresc += temat.empty() ? "dziękuję za wiadomość." : "dziękuję za wiadomość „" + temat + "”.";
  if (polecenie.empty()) {
    tresc += " Zapoznam się ze szczegółami i odpowiem najpóźniej jutro.";
  } else {
    tresc += "\n\n" + polecenie;
    // Ends the instruction like a sentence: "Potwierdzam termin" gets a full stop, "Pasuje?" does
    // not. back() is valid because this branch has a non-empty text.
    if (polecenie.back() != '.' && polecenie.back() != '!' && polecenie.back() != '?') {
      tresc += ".";
    }
  }
  tresc += "\n\nPozdrawiam";
  if (z_podpisem) tresc += std::string("\n\n") + kPodpisAsystenta;
  return tresc;
}

// Moves a queued reply from one of the allowed states to a new state, with its draft.
void zmien_zadanie(Baza& baza, Publikator& publikator, const Zadanie& z,
                   std::initializer_list<const char*> dozwolone, const char* nowy_stan,
                   const char* czynnosc) {
  const auto id = identyfikator_liczbowy(z.parametry.at(0), "zadanie");
  cialo_obiekt(z);
  std::int64_t id_audytu = 0;
  {
    // Reading the state, testing it and changing it happen in one transaction, so the test holds
    // for the row that is changed.
    Transakcja transakcja(baza);
    std::string stan;
    {
      auto zapytanie = baza.przygotuj("SELECT stan FROM kolejka WHERE id = ?");
      zapytanie.wiaz(1, id);
      if (!zapytanie.krok()) nie_znaleziono("Nie ma takiego zadania w kolejce.");
      stan = zapytanie.tekst(0);
    }
    bool wolno = false;
    for (const char* d : dozwolone) wolno = wolno || stan == d;
    // Approving a job that is already scheduled or cancelled stops here, as approval allows
    // pending_approval alone.
    if (!wolno) konflikt("Tego zadania nie można już zmienić (stan: " + stan + ").");
    baza.wykonaj("UPDATE kolejka SET stan = ?, zmieniono = ? WHERE id = ?",
                 {nowy_stan, z.teraz, id});
    // The draft mirrors the state of its job, so both rows take the same value; the draft is found
    // through its zadanie column.
    baza.wykonaj("UPDATE szkice SET stan = ?, zmieniono = ? WHERE zadanie = ?",
                 {nowy_stan, z.teraz, id});
    WpisAudytu wpis{aktor_urzadzenia(z), czynnosc, "change"};
    wpis.opis = "Zadanie " + std::to_string(id);
    id_audytu = zapisz_audyt(baza, z.teraz, wpis);
    transakcja.zatwierdz();
  }
  publikator.opublikuj("queue.changed", {{"jobId", id}, {"state", nowy_stan}});
  publikator.opublikuj("audit.entry", {{"id", id_audytu}, {"action", czynnosc}});
}

}  // namespace

// Registers the mail, draft and queue routes. A draft above level 0 is created together with its
// queue job, and later both change state together, through zmien_zadanie or when a newer draft
// replaces them. Nothing here sends mail: the furthest state set is scheduled. baza and publikator
// are held by reference and must outlive trasy.
void trasy_poczty(std::vector<Trasa>& trasy, Baza& baza, Publikator& publikator) {
  trasy.push_back(
      {"GET", "/api/poczta", [&baza](const Zadanie& z) {
         const auto limit = parametr_liczbowy(z, "limit", 50, 1, 200);
         std::optional<std::string> etykieta;
         // An empty etykieta means no filter, as if it were absent; the limit of 40 counts bytes,
         // not characters.
         if (const auto it = z.zapytanie.find("etykieta"); it != z.zapytanie.end()) {
           if (it->second.size() > 40) zly_wniosek("Nieprawidłowa etykieta.");
           if (!it->second.empty()) etykieta = it->second;
         }
         bool tylko_nowe = false;
         if (const auto it = z.zapytanie.find("nieprzeczytane"); it != z.zapytanie.end()) {
           if (it->second != "1" && it->second != "0") {
             zly_wniosek("Parametr nieprzeczytane przyjmuje wartość 1 albo 0.");
           }
           tylko_nowe = it->second == "1";
         }
         std::lock_guard zamek(baza.blokada());
         // Optional filters sit in one fixed statement: a NULL ?1 switches off the label test and
         // ?2 = 0 the unread test. Numbered parameters let ?1 be used twice but bound once.
         auto zapytanie = baza.przygotuj(
             "SELECT id, nadawca, nazwa_nadawcy, temat, fragment, odebrano, nieprzeczytana, "
             "kategoria, etykieta, pewnosc, powody, konto FROM poczta "
             "WHERE (?1 IS NULL OR etykieta = ?1) AND (?2 = 0 OR nieprzeczytana = 1) "
             "ORDER BY odebrano DESC, id DESC LIMIT ?3");
         zapytanie.wiaz(1, etykieta ? Wartosc{*etykieta} : Wartosc{nullptr})
             .wiaz(2, std::int64_t{tylko_nowe ? 1 : 0})
             .wiaz(3, limit);
         json pozycje = json::array();
         while (zapytanie.krok()) {
           // Reasons that do not parse, or are not a list, become an empty list, so clients get an
           // array and one such row does not fail the request.
           auto powody = json::parse(zapytanie.tekst(10), nullptr, false);
           if (!powody.is_array()) powody = json::array();
           pozycje.push_back({{"id", zapytanie.liczba(0)},
                              {"sender", zapytanie.tekst(1)},
                              {"senderName", zapytanie.tekst(2)},
                              {"subject", zapytanie.tekst(3)},
                              {"snippet", zapytanie.tekst(4)},
                              {"receivedAt", czas_iso(zapytanie.liczba(5))},
                              {"unread", zapytanie.liczba(6) != 0},
                              {"category", zapytanie.tekst(7)},
                              {"label", zapytanie.tekst(8)},
                              {"confidence", zapytanie.rzeczywista(9)},
                              {"reasons", std::move(powody)},
                              {"account", zapytanie.tekst(11)}});
         }
         return odpowiedz({{"items", std::move(pozycje)}});
       }});

  trasy.push_back(
      {"POST", "/api/poczta/odswiez", [&baza, &publikator](const Zadanie& z) {
         cialo_obiekt(z);
         std::optional<NowaWiadomosc> nowa;
         std::int64_t id_wiadomosci = 0;
         std::int64_t id_audytu = 0;
         {
           // The message and the raised counter are committed together; otherwise a repeated
           // request could deliver the same message twice.
           Transakcja transakcja(baza);
           const auto licznik = odczytaj_wartosc(baza, "poczta_pobrane");
           const std::size_t pobrane = licznik ? std::stoul(*licznik) : 0;
           if (pobrane < kNadchodzace.size()) {
             nowa = kNadchodzace[pobrane];
             json powody = json::array();
             for (const char* powod : nowa->powody) {
               if (powod) powody.push_back(powod);
             }
             baza.wykonaj(
                 "INSERT INTO poczta (nadawca, nazwa_nadawcy, temat, fragment, odebrano, "
                 "nieprzeczytana, kategoria, etykieta, pewnosc, powody, konto) "
                 "VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?)",
                 {nowa->nadawca, nowa->nazwa, nowa->temat, nowa->fragment, z.teraz, nowa->kategoria,
                  nowa->etykieta, nowa->pewnosc, powody.dump(), nowa->konto});
             // Taken right after the INSERT, before the writes below can add rows of their own.
             id_wiadomosci = baza.ostatni_id();
             zapisz_wartosc(baza, "poczta_pobrane", std::to_string(pobrane + 1));
             zapisz_prace_agenta(baza, z.teraz, std::string("Ocena wiadomości: ") + nowa->temat,
                                 "poczta", 0.004);
           }
           WpisAudytu wpis{aktor_urzadzenia(z), "mail.sync", "read"};
           wpis.opis = nowa ? "Pobrano 1 wiadomość" : "Brak nowych wiadomości";
           id_audytu = zapisz_audyt(baza, z.teraz, wpis);
           transakcja.zatwierdz();
         }
         publikator.opublikuj("audit.entry", {{"id", id_audytu}, {"action", "mail.sync"}});
         if (nowa) {
           publikator.opublikuj("agents.state", {{"active", liczba_pracujacych_agentow(baza)}});
           publikator.opublikuj("mail.new", {{"count", 1}, {"ids", {id_wiadomosci}}});
           // Wrapped in std::string to compare text; comparing two const char* would compare
           // addresses. Of the three prepared messages only the first is urgent and notifies.
           if (std::string(nowa->etykieta) == "urgent") {
             const std::string tresc = std::string(nowa->nazwa) + ": " + nowa->temat;
             publikator.opublikuj("notify.created",
                                  {{"title", "Pilna wiadomość"}, {"body", tresc}, {"text", tresc}});
           }
         }
         return odpowiedz({{"started", true}, {"fetched", nowa ? 1 : 0}});
       }});

  trasy.push_back({"GET", "/api/poczta/szkice", [&baza](const Zadanie& z) {
                     const auto limit = parametr_liczbowy(z, "limit", 50, 1, 200);
                     std::lock_guard zamek(baza.blokada());
                     // Sorts by the time of the last change, so a draft moves up when it is
                     // approved, rejected or replaced.
                     auto zapytanie = baza.przygotuj(std::string(kKolumnySzkicu) +
                                                     "ORDER BY zmieniono DESC, id LIMIT ?");
                     zapytanie.wiaz(1, limit);
                     json pozycje = json::array();
                     while (zapytanie.krok()) pozycje.push_back(szkic_json(zapytanie));
                     return odpowiedz({{"items", std::move(pozycje)}});
                   }});

  trasy.push_back(
      {"POST", "/api/poczta/{}/szkic", [&baza, &publikator](const Zadanie& z) {
         const auto id = identyfikator_liczbowy(z.parametry.at(0), "wiadomość");
         const auto polecenie =
             przytnij(pole_tekstowe(cialo_obiekt(z), "instruction").value_or(""));
         if (dlugosc_znakow(polecenie) > 2000) {
           zly_wniosek("Polecenie może mieć najwyżej 2000 znaków.");
         }
         const auto id_szkicu = nowy_identyfikator("szk");
         std::int64_t id_audytu = 0;
         bool jest_zadanie = false;
         {
           Transakcja transakcja(baza);
           std::string temat, fragment, kategoria;
           json powody;
           {
             auto zapytanie = baza.przygotuj(
                 "SELECT temat, fragment, kategoria, powody FROM poczta WHERE id = ?");
             zapytanie.wiaz(1, id);
             if (!zapytanie.krok()) nie_znaleziono("Nie ma takiej wiadomości.");
             temat = zapytanie.tekst(0);
             fragment = zapytanie.tekst(1);
             kategoria = zapytanie.tekst(2);
             powody = json::parse(zapytanie.tekst(3), nullptr, false);
           }
           // Stands before the first write and before the level is looked up, so no autonomy level
           // lets such a message through and earlier drafts stay as they were.
           if (zawiera_polecenia(powody)) {
             throw BladApi(403, "E_EXTERNAL_ORIGIN_BLOCKED",
                           "Wiadomość zawiera polecenia w treści; asystent nie przygotuje "
                           "odpowiedzi.");
           }
           const auto poziom = poziom_kategorii(baza, kategoria);
           // A new draft replaces the one still waiting for this message.
           baza.wykonaj(
               "UPDATE kolejka SET stan = 'cancelled', zmieniono = ?1 WHERE id IN (SELECT zadanie "
               "FROM szkice WHERE wiadomosc = ?2 AND stan IN ('pending_approval', 'scheduled'))",
               {z.teraz, id});
           // Must come after the queue update above. That one finds its jobs through drafts still
           // in these two states, so cancelling the drafts first would leave their jobs waiting.
           baza.wykonaj(
               "UPDATE szkice SET stan = 'cancelled', zmieniono = ?1 "
               "WHERE wiadomosc = ?2 AND stan IN ('pending_approval', 'scheduled')",
               {z.teraz, id});
           // Values for level 0: the draft holds just the message's snippet, and zadanie stays
           // NULL because no job is queued.
           std::string stan = "summary_only";
           std::string tresc = fragment;
           Wartosc zadanie = nullptr;
           if (poziom > 0) {
             // Level 1 waits for approval with an unsigned text; level 2 and above is scheduled at
             // once and carries the assistant's signature.
             stan = poziom == 1 ? "pending_approval" : "scheduled";
             tresc = tresc_odpowiedzi(temat, polecenie, poziom >= 2);
             baza.wykonaj(
                 "INSERT INTO kolejka (rodzaj, stan, utworzono, zmieniono) VALUES (?, ?, ?, ?)",
                 {"mail.send", stan, z.teraz, z.teraz});
             // Must be read before zapisz_prace_agenta, whose own writes could replace the last
             // id.
             zadanie = baza.ostatni_id();
             jest_zadanie = true;
             zapisz_prace_agenta(baza, z.teraz,
                                 "Szkic odpowiedzi: " + (temat.empty() ? "(bez tematu)" : temat),
                                 "poczta", 0.012);
           }
           baza.wykonaj(
               "INSERT INTO szkice (id, wiadomosc, stan, tresc, zadanie, utworzono, zmieniono) "
               "VALUES (?, ?, ?, ?, ?, ?, ?)",
               {id_szkicu, id, stan, tresc, zadanie, z.teraz, z.teraz});
           WpisAudytu wpis{aktor_urzadzenia(z), "mail.draft", "change"};
           wpis.opis = "Szkic odpowiedzi na wiadomość " + std::to_string(id);
           id_audytu = zapisz_audyt(baza, z.teraz, wpis);
           transakcja.zatwierdz();
         }
         publikator.opublikuj("audit.entry", {{"id", id_audytu}, {"action", "mail.draft"}});
         if (jest_zadanie) {
           publikator.opublikuj("queue.changed", {{"messageId", id}});
           publikator.opublikuj("agents.state", {{"active", liczba_pracujacych_agentow(baza)}});
         }
         // Read back from the table so that the answer has the same form as an item of the draft
         // list. The row was committed above, so the result of krok() is not tested.
         std::lock_guard zamek(baza.blokada());
         auto zapytanie = baza.przygotuj(std::string(kKolumnySzkicu) + "WHERE id = ?");
         zapytanie.wiaz(1, id_szkicu);
         zapytanie.krok();
         return odpowiedz(szkic_json(zapytanie));
       }});

  trasy.push_back({"POST", "/api/kolejka/{}/zatwierdz", [&baza, &publikator](const Zadanie& z) {
                     zmien_zadanie(baza, publikator, z, {"pending_approval"}, "scheduled",
                                   "queue.approve");
                     return odpowiedz({{"state", "scheduled"}});
                   }});

  trasy.push_back({"POST", "/api/kolejka/{}/odrzuc", [&baza, &publikator](const Zadanie& z) {
                     // Unlike approval, rejection also accepts scheduled, so a reply approved
                     // earlier or scheduled at level 2 can still be stopped.
                     zmien_zadanie(baza, publikator, z, {"pending_approval", "scheduled"},
                                   "cancelled", "queue.reject");
                     return odpowiedz({{"state", "cancelled"}});
                   }});
}

}  // namespace axo::rdzen::dane
