/*
 * Defines the commands that pages can call and describes them for others. polecenia_powloki fills
 * a Dyspozytor whose handlers take converted arguments, call the shell's functions with the shared
 * Stan and return JSON; identity and core results first pass through uporzadkowany to fix their
 * member order. Handlers that need windows, notifications or the log go through aplikacja(), which
 * can be null. The bridge's own window and HTTP operations are not in that table but in a separate
 * list, and manifest_polecen joins both into one description.
 */
#include "lib/most/polecenia.hpp"

#include <mutex>
#include <optional>
#include <string>

#include "klucz/polecenia_tozsamosci.hpp"
#include "klucz/tozsamosc.hpp"
#include "klucz/utf8.hpp"
#include "lib/autostart.hpp"
#include "lib/blad_polecenia.hpp"
#include "lib/dziennik.hpp"
#include "lib/pomocnik.hpp"
#include "lib/rdzen_zadanie.hpp"
#include "lib/skrzynki_poczty.hpp"
#include "lib/ustawienia.hpp"
#include "platforma/aplikacja.hpp"

namespace axo::most {

namespace {

// Results of the identity and core functions keep their member order as the pages read it.
nlohmann::ordered_json uporzadkowany(const nlohmann::json& wartosc) {
  // nlohmann::json iterates its members sorted by key, so the wanted order is rebuilt in two
  // passes: listed keys first, then the rest. {"status":200,"body":"x","czas":5} is visited as
  // body, czas, status and comes out as status, body, czas. Nested objects and arrays are treated
  // the same way.
  if (wartosc.is_object()) {
    nlohmann::ordered_json wynik = nlohmann::ordered_json::object();
    for (const char* klucz :
         {"kluczPubliczny", "deviceId", "nazwa", "poziom", "utworzono", "status", "body"}) {
      // A listed key that is absent is skipped, not added as null.
      if (const auto it = wartosc.find(klucz); it != wartosc.end()) {
        wynik[klucz] = uporzadkowany(*it);
      }
    }
    for (const auto& [klucz, element] : wartosc.items()) {
      // Members placed by the first pass keep their position and are not converted again.
      if (!wynik.contains(klucz)) wynik[klucz] = uporzadkowany(element);
    }
    return wynik;
  }
  if (wartosc.is_array()) {
    nlohmann::ordered_json wynik = nlohmann::ordered_json::array();
    for (const auto& element : wartosc) wynik.push_back(uporzadkowany(element));
    return wynik;
  }
  // Scalars keep their exact JSON type (integer, unsigned, float, string, bool, null).
  switch (wartosc.type()) {
    case nlohmann::json::value_t::string:
      return wartosc.get<std::string>();
    case nlohmann::json::value_t::boolean:
      return wartosc.get<bool>();
    case nlohmann::json::value_t::number_integer:
      return wartosc.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned:
      return wartosc.get<std::uint64_t>();
    case nlohmann::json::value_t::number_float:
      return wartosc.get<double>();
    default:
      // Null ends here, as would a binary value, which has no form in JSON text.
      return nullptr;
  }
}

std::string adres_rdzenia(Stan& stan) {
  // The returned string is built before the lock is released, so callers hold a copy and need no
  // lock of their own.
  std::lock_guard zamek(stan.ustawienia.blokada);
  return stan.ustawienia.wartosc.coreUrl;
}

// Without a key store the name is empty, and the answers still carry the member.
std::string nazwa_magazynu(Stan& stan) { return stan.magazyn ? stan.magazyn->nazwa() : ""; }

}  // namespace

nlohmann::ordered_json konfiguracja(Stan& stan) {
  nlohmann::ordered_json wynik;
  wynik["coreUrl"] = adres_rdzenia(stan);
  wynik["wersja"] = AXO_WERSJA;
  wynik["ochronaKlucza"] = nazwa_magazynu(stan);
  wynik["skrotOkna"] = kSkrotOkna;
  wynik["skrotPomocnika"] = kSkrotPomocnika;
  // The constant holds JSON text; parsing it puts the structure itself into the answer instead of
  // one escaped string.
  wynik["skrzynkiPoczty"] = nlohmann::ordered_json::parse(kSkrzynkiPoczty);
  return wynik;
}

// The keys are command names and the values are what those commands would return, so a page can
// use them in place of a call. The identity is included only if it can be had without waiting;
// otherwise its key is absent, not null, and the command has to be called.
nlohmann::ordered_json odpowiedzi_zawczasu(Stan& stan) {
  nlohmann::ordered_json wynik;
  wynik["konfiguracja"] = konfiguracja(stan);
  if (auto tozsamosc = tozsamosc_bez_czekania(stan)) {
    wynik["tozsamosc_wczytaj"] = uporzadkowany(*tozsamosc);
  }
  return wynik;
}

nlohmann::ordered_json stan_urzadzenia(Stan& stan) {
  std::optional<std::string> identyfikator;
  try {
    // A failure to read the identifier is answered as not paired, so the page still gets the
    // address and the protection name.
    identyfikator = identyfikator_urzadzenia(stan);
  } catch (...) {
  }
  nlohmann::ordered_json wynik;
  wynik["sparowane"] = identyfikator.has_value();
  // The explicit conversion gives both branches one type; without an identifier the member is JSON
  // null.
  wynik["deviceId"] = identyfikator ? nlohmann::ordered_json(*identyfikator) : nullptr;
  wynik["coreUrl"] = adres_rdzenia(stan);
  wynik["ochronaKlucza"] = nazwa_magazynu(stan);
  wynik["zgoda"] = stan.zgoda ? stan.zgoda->nazwa() : "";
  return wynik;
}

// Handlers keep no state of their own and get Stan through Kontekst at the time of the call, so
// the table can be built without a Stan, as manifest_polecen does. The names a handler reads must
// match those declared beside it: a mismatch compiles and throws std::logic_error only when the
// command is called.
Dyspozytor polecenia_powloki() {
  Dyspozytor d;
  // Every command that reaches the key store runs on the pool: the store may wait on the
  // keyring's unlock prompt, and the window must keep answering meanwhile.
  const auto bez = std::vector<OpisArgumentu>{};

  d.dodaj({"konfiguracja", bez, Watek::petla,
           [](Kontekst& k, const Argumenty&) { return konfiguracja(k.stan); }});
  d.dodaj({"ustaw_adres_rdzenia",
           {{"adres", Typ::tekst}},
           Watek::petla,
           [](Kontekst& k, const Argumenty& a) {
             return nlohmann::ordered_json(ustaw_adres_rdzenia(k.stan, a.tekst("adres")));
           }});
  d.dodaj({"stan_urzadzenia", bez, Watek::pula,
           [](Kontekst& k, const Argumenty&) { return stan_urzadzenia(k.stan); }});
  d.dodaj({"tozsamosc_wczytaj", bez, Watek::pula,
           [](Kontekst& k, const Argumenty&) { return uporzadkowany(tozsamosc_wczytaj(k.stan)); }});
  d.dodaj({"klucz_utworz", bez, Watek::pula,
           [](Kontekst& k, const Argumenty&) { return uporzadkowany(klucz_utworz(k.stan)); }});
  // A null argument and an absent one both arrive as an empty optional, so the handler cannot tell
  // them apart; an empty string stays distinct.
  d.dodaj({"tozsamosc_zapisz",
           {{"deviceId", Typ::tekst_lub_brak},
            {"nazwa", Typ::tekst_lub_brak},
            {"poziom", Typ::tekst_lub_brak}},
           Watek::pula,
           [](Kontekst& k, const Argumenty& a) {
             return uporzadkowany(tozsamosc_zapisz(k.stan, a.tekst_lub_brak("deviceId"),
                                                   a.tekst_lub_brak("nazwa"),
                                                   a.tekst_lub_brak("poziom")));
           }});
  d.dodaj({"tozsamosc_usun", bez, Watek::pula,
           [](Kontekst& k, const Argumenty&) { return uporzadkowany(tozsamosc_usun(k.stan)); }});
  d.dodaj(
      {"podpisz_tekst", {{"tekst", Typ::tekst}}, Watek::pula, [](Kontekst& k, const Argumenty& a) {
         return uporzadkowany(podpisz_tekst(k.stan, a.tekst("tekst")));
       }});
  d.dodaj({"rdzen_podpisz_wyzwanie",
           {{"nonce", Typ::tekst}},
           Watek::pula,
           [](Kontekst& k, const Argumenty& a) {
             return uporzadkowany(rdzen_podpisz_wyzwanie(k.stan, a.tekst("nonce")));
           }});
  d.dodaj({"ustaw_przesuniecie_zegara",
           {{"sekundy", Typ::calkowity}},
           Watek::petla,
           [](Kontekst& k, const Argumenty& a) {
             return uporzadkowany(ustaw_przesuniecie_zegara(k.stan, a.calkowity("sekundy")));
           }});
  d.dodaj({"rdzen_zadanie",
           {{"metoda", Typ::tekst}, {"cel", Typ::tekst}, {"cialo", Typ::tekst_lub_brak}},
           Watek::pula,
           [](Kontekst& k, const Argumenty& a) {
             return uporzadkowany(rdzen_zadanie(k.stan, a.tekst("metoda"), a.tekst("cel"),
                                                a.tekst_lub_brak("cialo")));
           }});
  d.dodaj({"otworz_okno_glowne", bez, Watek::petla, [](Kontekst&, const Argumenty&) {
             // Without a running application this does nothing and still succeeds with null,
             // unlike autostart_ustaw and powiadom, which throw.
             if (auto* app = aplikacja()) app->pokaz_okno_glowne();
             return nlohmann::ordered_json(nullptr);
           }});
  d.dodaj({"autostart_stan", bez, Watek::petla, [](Kontekst&, const Argumenty&) {
             Aplikacja* app = aplikacja();
             // With no application the answer is false, and autostart_stan is not called.
             return nlohmann::ordered_json(app != nullptr && autostart_stan(app->autostart()));
           }});
  d.dodaj({"autostart_ustaw",
           {{"wlaczony", Typ::logiczny}},
           Watek::petla,
           [](Kontekst& k, const Argumenty& a) {
             Aplikacja* app = aplikacja();
             // Reported as an error because the page would otherwise take the setting as changed.
             if (app == nullptr) throw BladPolecenia("autostart: aplikacja nie działa");
             return nlohmann::ordered_json(autostart_ustaw(
                 app->autostart(), k.stan, a.logiczny("wlaczony"),
                 [app](std::string_view wiersz) { app->dopisz_do_dziennika(wiersz); }));
           }});
  d.dodaj({"zaznaczenie_biezace", bez, Watek::petla, [](Kontekst& k, const Argumenty&) {
             // Held until the value has been copied into the JSON result.
             std::lock_guard zamek(k.stan.zaznaczenie.blokada);
             return nlohmann::ordered_json(k.stan.zaznaczenie.wartosc);
           }});
  d.dodaj({"otworz_pomocnika", bez, Watek::petla, [](Kontekst&, const Argumenty&) {
             otworz_pomocnika_w_tle();
             return nlohmann::ordered_json(nullptr);
           }});
  d.dodaj({"zamknij_okno_pomocnicze",
           {{"etykieta", Typ::tekst}},
           Watek::petla,
           [](Kontekst&, const Argumenty& a) {
             const std::string& etykieta = a.tekst("etykieta");
             auto* app = aplikacja();
             // Only the two auxiliary windows can be closed this way. Any other label, or a window
             // that does not exist, is answered with null and nothing is closed.
             if (app != nullptr && (etykieta == kOknoPomocnika || etykieta == kOknoPrzybornika) &&
                 app->okno_istnieje(etykieta)) {
               app->zamknij_okno(etykieta);
             }
             return nlohmann::ordered_json(nullptr);
           }});
  d.dodaj({"zapisz_w_dzienniku",
           {{"wiersz", Typ::tekst}},
           Watek::petla,
           [](Kontekst&, const Argumenty& a) {
             if (auto* app = aplikacja()) {
               // The page's text goes through oczysc_wiersz_interfejsu before it is logged, and
               // the prefix marks the line as coming from a page. Without an application the line
               // is dropped and the call still succeeds.
               app->dopisz_do_dziennika("front: " + oczysc_wiersz_interfejsu(a.tekst("wiersz")));
             }
             return nlohmann::ordered_json(nullptr);
           }});
  d.dodaj({"powiadom",
           {{"tytul", Typ::tekst}, {"tresc", Typ::tekst}},
           Watek::petla,
           [](Kontekst&, const Argumenty& a) {
             auto* app = aplikacja();
             if (app == nullptr) throw BladPolecenia("usługa powiadomień niedostępna");
             // A returned text means that the notification could not be shown and becomes the
             // call's error, so the log line below is written only after success.
             if (auto blad = app->pokaz_powiadomienie(utf8::pierwsze(a.tekst("tytul"), 80),
                                                      utf8::pierwsze(a.tekst("tresc"), 240))) {
               throw BladPolecenia(*blad);
             }
             app->dopisz_do_dziennika("powiadomienie: pokazane");
             return nlohmann::ordered_json(nullptr);
           }});
  d.dodaj({"pusty", bez, Watek::petla,
           [](Kontekst&, const Argumenty&) { return nlohmann::ordered_json(nullptr); }});
  return d;
}

// Names and argument names only; the operations have no handler here. The list is built on the
// first call and lives until the program ends, so the returned reference stays valid.
const std::vector<OperacjaMostu>& operacje_mostu() {
  static const std::vector<OperacjaMostu> operacje = {
      {"okno:minimalizuj", {}},
      {"okno:przelacz_maksymalizacje", {}},
      {"okno:zamknij", {}},
      {"okno:czy_zmaksymalizowane", {}},
      {"okno:przeciagnij", {"przycisk"}},
      {"http:wyslij", {"url", "metoda", "naglowki", "cialo"}},
      {"http:czytaj", {"id"}},
      {"http:anuluj", {"id"}},
  };
  return operacje;
}

bool operacja_mostu_znana(std::string_view nazwa) {
  // The comparison is exact and case-sensitive; a command from the dispatcher's table is not found
  // here.
  for (const auto& o : operacje_mostu()) {
    if (o.nazwa == nazwa) return true;
  }
  return false;
}

// Commands come first, sorted by name because the table is a std::map, then the operations in list
// order, so the same table always gives the same text. The result has the form
// {"polecenia":{"autostart_stan":[],"autostart_ustaw":["wlaczony"],...}}; argument types and
// threads are left out.
nlohmann::ordered_json manifest_polecen() {
  nlohmann::ordered_json lista = nlohmann::ordered_json::object();
  const Dyspozytor tablica = polecenia_powloki();
  for (const auto& [nazwa, polecenie] : tablica.polecenia()) {
    // Created explicitly as an array, so a command without arguments is written as [] and not as
    // null.
    auto argumenty = nlohmann::ordered_json::array();
    for (const auto& a : polecenie.argumenty) argumenty.push_back(a.nazwa);
    lista[nazwa] = argumenty;
  }
  for (const auto& o : operacje_mostu()) {
    auto argumenty = nlohmann::ordered_json::array();
    for (const auto a : o.argumenty) argumenty.push_back(std::string(a));
    // Operation names contain a colon and command names do not, so no command's entry is
    // overwritten.
    lista[std::string(o.nazwa)] = argumenty;
  }
  nlohmann::ordered_json wynik;
  wynik["polecenia"] = lista;
  return wynik;
}

}  // namespace axo::most
