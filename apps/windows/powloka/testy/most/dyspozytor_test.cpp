// The command table: names, argument conversion and its texts, thread marks, error capture.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "klucz/magazyn_pamieci.hpp"
#include "lib/blad_polecenia.hpp"
#include "lib/most/dyspozytor.hpp"
#include "lib/most/polecenia.hpp"
#include "lib/skrzynki_poczty.hpp"
#include "platforma/aplikacja.hpp"
#include "testy/wspolne/aplikacja_testowa.hpp"

namespace axo::most {
namespace {

using nlohmann::json;

// A table with one command per argument type that echoes what it received.
Dyspozytor tablica_echa() {
  Dyspozytor d;
  // Each value is fetched with the getter of its declared type. The ordered object keeps insertion
  // order, which lets the tests compare the reply as literal text.
  auto echo = [](Kontekst&, const Argumenty& a) -> nlohmann::ordered_json {
    nlohmann::ordered_json w;
    w["tekst"] = a.tekst("tekst");
    w["flaga"] = a.logiczny("flaga");
    w["liczba"] = a.calkowity("liczba");
    const auto& opcja = a.tekst_lub_brak("opcja");
    // An omitted argument and an explicit null both arrive as an empty optional, so the echo shows
    // null for either.
    w["opcja"] = opcja ? nlohmann::ordered_json(*opcja) : nlohmann::ordered_json(nullptr);
    return w;
  };
  // The declaration, not the body, decides what is accepted. Its names must match those the
  // getters ask for, and its order decides which missing argument is reported first.
  d.dodaj({"echo",
           {{"tekst", Typ::tekst},
            {"flaga", Typ::logiczny},
            {"liczba", Typ::calkowity},
            {"opcja", Typ::tekst_lub_brak}},
           Watek::petla,
           echo});
  d.dodaj({"autostart_ustaw",
           {{"wlaczony", Typ::logiczny}},
           Watek::petla,
           [](Kontekst&, const Argumenty& a) {
             return nlohmann::ordered_json(a.logiczny("wlaczony"));
           }});
  // This and the next two commands fail in three different ways: with a BladPolecenia, with
  // another standard exception, and with a thrown int that carries no text. The dispatcher has to
  // turn each into a failed reply.
  d.dodaj({"odmowa", {}, Watek::petla, [](Kontekst&, const Argumenty&) -> nlohmann::ordered_json {
             throw BladPolecenia("Brak zgody użytkownika");
           }});
  d.dodaj({"awaria", {}, Watek::petla, [](Kontekst&, const Argumenty&) -> nlohmann::ordered_json {
             throw std::runtime_error("coś pękło");
           }});
  d.dodaj({"dziwne", {}, Watek::petla, [](Kontekst&, const Argumenty&) -> nlohmann::ordered_json {
             throw 42;
           }});
  d.dodaj({"bledny_odczyt", {}, Watek::petla, [](Kontekst&, const Argumenty& a) {
             return nlohmann::ordered_json(a.tekst("nie_zadeklarowany"));
           }});
  // The literal is split because a hex escape takes in as many hex digits as follow. Written in
  // one piece, "\xffb" would be read as a single oversized character.
  d.dodaj({"nie_utf8", {}, Watek::petla, [](Kontekst&, const Argumenty&) {
             return nlohmann::ordered_json(
                 std::string("a\xff"
                             "b"));
           }});
  return d;
}

// Works on its own copy, so `pelne` stays complete for the other cases. A key that is not there
// yet is added, which is how the undeclared arguments get in.
json zmien(json obiekt, const std::string& klucz, json wartosc) {
  obiekt[klucz] = std::move(wartosc);
  return obiekt;
}

// A fresh state for each test, with keys held in memory and a fixed core address, so that replies
// can be compared word for word and changes do not carry over.
struct StanTestowy {
  Stan stan;
  StanTestowy() {
    stan.magazyn = std::make_unique<MagazynPamieci>();
    stan.zgoda = std::make_unique<ZgodaAtrapa>();
    stan.ustawienia.wartosc.coreUrl = "https://rdzen.example";
  }
};

TEST(Dyspozytor, ArgumentsAreConvertedOrRejectedWithTextsNamingCommandAndArgument) {
  const auto d = tablica_echa();
  StanTestowy s;
  // The context works on `s.stan`, so the state must outlive it.
  Kontekst k{s.stan, "main"};
  const json pelne = {{"tekst", "a"}, {"flaga", true}, {"liczba", -7}, {"opcja", "x"}};
  struct Przypadek {
    const char* opis;
    json argumenty;
    bool sukces;
    std::string tresc;
  };
  // Nothing is coerced: "true" and 1 are not booleans, "3" is not an integer, and 1.5 is refused
  // instead of being cut to 1. The integer limit is that of a signed 64-bit value:
  // 9223372036854775807 passes, while 18446744073709551615 would wrap to -1 if simply cast, so it
  // is refused. Null is accepted only for the nullable type, and an array is refused even though
  // its values come in declared order.
  const Przypadek przypadki[] = {
      {"all present", pelne, true, R"({"tekst":"a","flaga":true,"liczba":-7,"opcja":"x"})"},
      {"nullable null", zmien(pelne, "opcja", nullptr), true,
       R"({"tekst":"a","flaga":true,"liczba":-7,"opcja":null})"},
      {"nullable absent", json{{"tekst", "a"}, {"flaga", false}, {"liczba", 0}}, true,
       R"({"tekst":"a","flaga":false,"liczba":0,"opcja":null})"},
      {"undeclared ignored", zmien(zmien(pelne, "stan", 1), "inny", json::array({1, 2})), true,
       R"({"tekst":"a","flaga":true,"liczba":-7,"opcja":"x"})"},
      {"largest integer", zmien(pelne, "liczba", 9223372036854775807LL), true,
       R"({"tekst":"a","flaga":true,"liczba":9223372036854775807,"opcja":"x"})"},
      {"missing string", json{{"flaga", true}, {"liczba", 1}}, false,
       "polecenie echo: brak argumentu tekst"},
      {"number for string", zmien(pelne, "tekst", 5), false,
       "polecenie echo: argument tekst musi być tekstem"},
      {"null for string", zmien(pelne, "tekst", nullptr), false,
       "polecenie echo: argument tekst musi być tekstem"},
      {"string for boolean", zmien(pelne, "flaga", "true"), false,
       "polecenie echo: argument flaga musi być wartością logiczną"},
      {"number for boolean", zmien(pelne, "flaga", 1), false,
       "polecenie echo: argument flaga musi być wartością logiczną"},
      {"fraction for integer", zmien(pelne, "liczba", 1.5), false,
       "polecenie echo: argument liczba musi być liczbą całkowitą"},
      {"string for integer", zmien(pelne, "liczba", "3"), false,
       "polecenie echo: argument liczba musi być liczbą całkowitą"},
      {"integer past 64 bits", zmien(pelne, "liczba", 18446744073709551615ULL), false,
       "polecenie echo: argument liczba musi być liczbą całkowitą"},
      {"number for nullable", zmien(pelne, "opcja", 3), false,
       "polecenie echo: argument opcja musi być tekstem albo null"},
      {"array instead of object", json::array({"a", true, 1}), false,
       "polecenie echo: argumenty muszą być obiektem JSON"},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.opis);
    // Success and failure arrive in the same reply: `tresc` holds serialised JSON when `sukces` is
    // true and the plain error text otherwise.
    const auto odp = d.wywolaj("echo", p.argumenty, k);
    EXPECT_EQ(odp.sukces, p.sukces);
    EXPECT_EQ(odp.tresc, p.tresc);
  }
}

// A page may leave the argument object out entirely; required arguments are then missing.
TEST(Dyspozytor, NoArgumentObjectCountsAsEmpty) {
  const auto d = tablica_echa();
  StanTestowy s;
  Kontekst k{s.stan, "main"};
  // A default json is null, not an empty object. It passes the check that turns arrays away, so
  // the complaint is about `tekst`, the first required argument.
  const auto odp = d.wywolaj("echo", json(), k);
  EXPECT_FALSE(odp.sukces);
  EXPECT_EQ(odp.tresc, "polecenie echo: brak argumentu tekst");
}

TEST(Dyspozytor, StringTrueForBooleanIsRejectedBeforeTheCommandRuns) {
  Dyspozytor d;
  // The lambda counts by reference, so a call is noticed even if its reply were lost. The table is
  // built here because the shared one has no such counter.
  int uruchomienia = 0;
  d.dodaj({"autostart_ustaw",
           {{"wlaczony", Typ::logiczny}},
           Watek::petla,
           [&](Kontekst&, const Argumenty&) {
             ++uruchomienia;
             return nlohmann::ordered_json(true);
           }});
  StanTestowy s;
  Kontekst k{s.stan, "main"};
  const auto odp = d.wywolaj("autostart_ustaw", json{{"wlaczony", "true"}}, k);
  EXPECT_FALSE(odp.sukces);
  EXPECT_EQ(odp.tresc, "polecenie autostart_ustaw: argument wlaczony musi być wartością logiczną");
  // Zero runs prove that conversion comes before the body, so a command never has to check the
  // types of its declared arguments.
  EXPECT_EQ(uruchomienia, 0);
}

TEST(Dyspozytor, NamesMatchExactlyAndFailuresBecomeTexts) {
  const auto d = tablica_echa();
  StanTestowy s;
  Kontekst k{s.stan, "main"};
  struct Przypadek {
    const char* nazwa;
    std::string tresc;
  };
  // Names are compared as they stand, without folding case or trimming spaces, and the unknown
  // name is quoted back unchanged. A BladPolecenia is passed on as its bare text, while other
  // exceptions get the command name and an internal error label, plus their message if they have
  // one.
  const Przypadek przypadki[] = {
      {"Echo", "Nieznane polecenie: Echo"},
      {"echo ", "Nieznane polecenie: echo "},
      {"", "Nieznane polecenie: "},
      {"odmowa", "Brak zgody użytkownika"},
      {"awaria", "polecenie awaria: błąd wewnętrzny: coś pękło"},
      {"dziwne", "polecenie dziwne: błąd wewnętrzny"},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.nazwa);
    const auto odp = d.wywolaj(p.nazwa, json::object(), k);
    EXPECT_FALSE(odp.sukces);
    EXPECT_EQ(odp.tresc, p.tresc);
  }
  // A command reading an argument it never declared fails as a call, not as a crash.
  const auto zle = d.wywolaj("bledny_odczyt", json::object(), k);
  EXPECT_FALSE(zle.sukces);
  // Only the start of the message is fixed here; what follows it may be worded differently.
  EXPECT_NE(zle.tresc.find("polecenie bledny_odczyt: błąd wewnętrzny"), std::string::npos);
  // A result that is not valid UTF-8 is still serialised (with a replacement character).
  const auto nie_utf8 = d.wywolaj("nie_utf8", json::object(), k);
  EXPECT_TRUE(nie_utf8.sukces);
  // EF BF BD is the UTF-8 form of the replacement character U+FFFD. The JSON library's default
  // serialisation throws on invalid UTF-8, so replacement has to be requested explicitly. The
  // literal is split for the same hex escape reason as in the table.
  EXPECT_EQ(nie_utf8.tresc,
            "\"a\xEF\xBF\xBD"
            "b\"");
}

TEST(PoleceniaPowloki, TableHasEveryCommandWithItsThread) {
  const auto d = polecenia_powloki();
  for (const char* nazwa : {"konfiguracja",
                            "ustaw_adres_rdzenia",
                            "stan_urzadzenia",
                            "tozsamosc_wczytaj",
                            "klucz_utworz",
                            "tozsamosc_zapisz",
                            "tozsamosc_usun",
                            "podpisz_tekst",
                            "rdzen_podpisz_wyzwanie",
                            "ustaw_przesuniecie_zegara",
                            "rdzen_zadanie",
                            "otworz_okno_glowne",
                            "zapisz_w_dzienniku",
                            "powiadom",
                            "autostart_stan",
                            "autostart_ustaw",
                            "zaznaczenie_biezace",
                            "otworz_pomocnika",
                            "zamknij_okno_pomocnicze",
                            "pusty"}) {
    SCOPED_TRACE(nazwa);
    // One object serves all the commands, since undeclared arguments are ignored. The identity
    // fields are missing from it, which works because they are nullable.
    const json argumenty = {{"adres", "x"},    {"tekst", "x"},    {"nonce", "x"},    {"sekundy", 1},
                            {"metoda", "GET"}, {"cel", "/api/x"}, {"wiersz", "x"},   {"tytul", "x"},
                            {"tresc", "x"},    {"etykieta", "x"}, {"wlaczony", true}};
    const auto w = d.przygotuj(nazwa, argumenty);
    // The result holds either a prepared call or an error text. The assertion has to stop the test
    // here, because taking the call out of the wrong alternative would throw. The text after it is
    // evaluated only on failure.
    ASSERT_TRUE(std::holds_alternative<Wywolanie>(w)) << std::get<std::string>(w);
    // The network and the key store may keep a command waiting: those run on the pool.
    const std::string n = nazwa;
    // The prefix covers reading, saving and deleting the identity. A new command that touches the
    // network or the key store must be added here, otherwise the test expects it on the event
    // loop, where waiting would hold up everything else.
    const bool czeka = n == "rdzen_zadanie" || n == "stan_urzadzenia" ||
                       n.starts_with("tozsamosc_") || n == "klucz_utworz" || n == "podpisz_tekst" ||
                       n == "rdzen_podpisz_wyzwanie";
    EXPECT_EQ(std::get<Wywolanie>(w).watek(), czeka ? Watek::pula : Watek::petla);
  }
}

TEST(PoleceniaPowloki, RecordsAndArgumentsOfTheShellCommands) {
  const auto d = polecenia_powloki();
  StanTestowy s;
  // The settings path points into this temporary directory, so changing the address does not touch
  // real settings.
  const auto katalog =
      std::filesystem::temp_directory_path() /
      ("axo-most-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  // The seed may be the same in another run, and a failed assertion returns before the cleanup at
  // the end, so leftovers are removed first.
  std::filesystem::remove_all(katalog);
  s.stan.sciezka_ustawien = katalog / "ustawienia.json";
  Kontekst k{s.stan, "main"};

  // Comparing the whole text fixes the field names, their order and their values together. The
  // mailbox list is parsed and dumped again so that spacing in the constant does not matter.
  EXPECT_EQ(d.wywolaj("konfiguracja", json::object(), k).tresc,
            R"({"coreUrl":"https://rdzen.example","wersja":"0.1.3","ochronaKlucza":"pamiec",)"
            R"("skrotOkna":"Ctrl+Alt+Spacja","skrotPomocnika":"Ctrl+Spacja",)"
            R"("skrzynkiPoczty":)" +
                json::parse(kSkrzynkiPoczty).dump() + "}");
  // The build's mailbox names reach the pages as a list of texts.
  EXPECT_TRUE(json::parse(kSkrzynkiPoczty).is_array());
  // No key exists yet, so the device counts as unpaired. The protection and consent values come
  // from the doubles in StanTestowy.
  EXPECT_EQ(d.wywolaj("stan_urzadzenia", json::object(), k).tresc,
            R"({"sparowane":false,"deviceId":null,"coreUrl":"https://rdzen.example",)"
            R"("ochronaKlucza":"pamiec","zgoda":"atrapa"})");

  // konfiguracja right after a successful change of the address reports the new one.
  const auto zmiana =
      d.wywolaj("ustaw_adres_rdzenia", json{{"adres", " http://127.0.0.1:8080/ "}}, k);
  ASSERT_TRUE(zmiana.sukces) << zmiana.tresc;
  // The expected value is taken from the reply, not from the input, which has surrounding spaces
  // and a trailing slash. What matters is that both commands report the same address.
  const auto adres = json::parse(zmiana.tresc).get<std::string>();
  EXPECT_EQ(json::parse(d.wywolaj("konfiguracja", json::object(), k).tresc)["coreUrl"], adres);

  // Identity: a key, then pairing data given with deviceId only (nazwa and poziom absent).
  ASSERT_TRUE(d.wywolaj("klucz_utworz", json::object(), k).sukces);
  const auto zapis = d.wywolaj("tozsamosc_zapisz", json{{"deviceId", "urz-1"}}, k);
  ASSERT_TRUE(zapis.sukces) << zapis.tresc;
  EXPECT_EQ(zapis.tresc, "null");
  const auto t = d.wywolaj("tozsamosc_wczytaj", json::object(), k);
  ASSERT_TRUE(t.sukces) << t.tresc;
  // The ordered parser keeps the fields as they were sent. The plain json type would sort them by
  // name and put deviceId first, hiding a change of order.
  const auto rekord = nlohmann::ordered_json::parse(t.tresc);
  std::vector<std::string> klucze;
  for (const auto& [klucz, _] : rekord.items()) klucze.push_back(klucz);
  EXPECT_EQ(klucze, (std::vector<std::string>{"kluczPubliczny", "deviceId", "nazwa", "poziom",
                                              "utworzono"}));
  EXPECT_EQ(rekord["deviceId"], "urz-1");
  EXPECT_TRUE(rekord["nazwa"].is_null());
  EXPECT_EQ(json::parse(d.wywolaj("stan_urzadzenia", json::object(), k).tresc)["sparowane"], true);

  // A failing key store read counts as "not paired" and never fails the command.
  static_cast<MagazynPamieci&>(*s.stan.magazyn).ustaw_awarie("magazyn: awaria");
  // The cached record must go first. Otherwise it would answer the command, the failing store
  // would not be asked, and the device would still appear paired.
  s.stan.tozsamosc.wartosc.reset();
  const auto po_awarii = d.wywolaj("stan_urzadzenia", json::object(), k);
  EXPECT_TRUE(po_awarii.sukces);
  EXPECT_EQ(json::parse(po_awarii.tresc)["sparowane"], false);

  // The clock offset takes integers only.
  EXPECT_EQ(d.wywolaj("ustaw_przesuniecie_zegara", json{{"sekundy", "30"}}, k).tresc,
            "polecenie ustaw_przesuniecie_zegara: argument sekundy musi być liczbą całkowitą");
  EXPECT_TRUE(d.wywolaj("ustaw_przesuniecie_zegara", json{{"sekundy", 30}}, k).sukces);
  // The stored offset comes from the accepted integer; the text "30" before it was rejected during
  // conversion.
  EXPECT_EQ(s.stan.przesuniecie_zegara.load(), 30);
  std::filesystem::remove_all(katalog);
}

// The application as `powiadom` sees it: a notification facility that records what it was given
// (or fails with `blad`) and the log.
class AplikacjaPowiadomien final : public testy::AplikacjaTestowa {
 public:
  std::vector<std::pair<std::string, std::string>> pokazane;
  std::vector<std::string> dziennik;
  // When set, each notification fails with this text; when empty, notifications succeed.
  std::optional<std::string> blad;

  void dopisz_do_dziennika(std::string_view tekst) override { dziennik.emplace_back(tekst); }
  std::optional<std::string> pokaz_powiadomienie(std::string_view tytul,
                                                 std::string_view tresc) override {
    // A failed attempt is not recorded, so `pokazane` lists just what the user would have seen. An
    // empty result means success.
    if (blad) return blad;
    pokazane.emplace_back(tytul, tresc);
    return std::nullopt;
  }
};

TEST(PoleceniaPowloki, NotifyCutsTitleAndBodyByCodePointsAndLogsOnlyWhatWasShown) {
  const auto d = polecenia_powloki();
  StanTestowy s;
  Kontekst k{s.stan, "main"};
  AplikacjaPowiadomien app;
  // The context carries no application, so the command finds it through this process-wide pointer,
  // which has to be set before the call.
  biezaca_aplikacja_wskaznik().store(&app);

  std::string tytul;
  // Alternating two-byte and one-byte letters makes each pair 3 bytes long, so the 80-character
  // limit falls at 40 pairs or 120 bytes. A cut by bytes would end elsewhere, and possibly in the
  // middle of a letter.
  for (int i = 0; i < 100; ++i) tytul += i % 2 == 0 ? "ż" : "a";
  std::string tresc;
  for (int i = 0; i < 250; ++i) tresc += "€";
  const auto w = d.wywolaj("powiadom", json{{"tytul", tytul}, {"tresc", tresc}}, k);
  EXPECT_TRUE(w.sukces);
  EXPECT_EQ(w.tresc, "null");
  // Must stop the test when nothing was shown, because the next lines index the first entry.
  ASSERT_EQ(app.pokazane.size(), 1U);
  EXPECT_EQ(app.pokazane[0].first, tytul.substr(0, 40 * (2 + 1)));  // 80 code points
  EXPECT_EQ(app.pokazane[0].second, tresc.substr(0, 240 * 3));      // 240 code points
  // The log line says only that something was shown; neither the title nor the body is written to
  // it.
  EXPECT_EQ(app.dziennik, std::vector<std::string>{"powiadomienie: pokazane"});

  app.blad = "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: brak usługi";
  const auto nieudane = d.wywolaj("powiadom", json{{"tytul", "t"}, {"tresc", "b"}}, k);
  EXPECT_FALSE(nieudane.sukces);
  // The facility's own error reaches the page word for word, without the command name or the
  // internal error label.
  EXPECT_EQ(nieudane.tresc, *app.blad);
  EXPECT_EQ(app.dziennik.size(), 1U) << "no log line for a notification that was not shown";

  // `app` lives on this test's stack, so the shared pointer must be cleared before it goes out of
  // scope, or later code would follow a dangling pointer.
  biezaca_aplikacja_wskaznik().store(nullptr);
}

}  // namespace
}  // namespace axo::most
