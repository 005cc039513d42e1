/*
 * Checks the seeded demonstration data as the overview screens read it, along with the status,
 * decision, cost, calendar and release file routes. Many checks compare one route with another,
 * such as the status counters with the lists they summarize, so a change in the seed does not
 * break them by itself. The release tests also touch the disk: they read what seeding wrote under
 * the temporary directory and plant files there to probe the limits of the route.
 */
#include <fstream>

#include "dane/wydania.hpp"
#include "srodowisko.hpp"

namespace axo::rdzen::testy {
namespace {

using nlohmann::json;

using PrzegladTest = DaneTest;

// Collects the distinct string values of one field. Items where the field is missing or not a
// string are skipped, so the size of the set counts different values, not items.
std::set<std::string> wartosci(const json& lista, const char* pole) {
  std::set<std::string> wynik;
  for (const auto& p : lista) {
    if (p.contains(pole) && p[pole].is_string()) wynik.insert(p[pole].get<std::string>());
  }
  return wynik;
}

TEST_F(PrzegladTest, DaneDemonstracyjnePokrywajaStanyEkranowIPowstajaRaz) {
  const auto decyzje = wywolaj("GET", "/api/decyzje").cialo["items"];
  const auto stany = wartosci(decyzje, "state");
  EXPECT_TRUE(stany.contains("pending") && stany.contains("withdrawn") && stany.size() >= 3);
  bool nieodwracalna_rozstrzygnieta = false;
  // At least one irreversible decision must have been settled, which here means any state other
  // than pending or withdrawn.
  for (const auto& d : decyzje) {
    nieodwracalna_rozstrzygnieta |=
        d["irreversible"] == true && d["state"] != "pending" && d["state"] != "withdrawn";
  }
  EXPECT_TRUE(nieodwracalna_rozstrzygnieta);

  const auto zlecenia = wywolaj("GET", "/api/zlecenia").cialo["items"];
  // Only presence is required: extra states are fine, but each listed one needs at least one
  // example.
  for (const char* stan : {"running", "queued", "awaiting_decision", "completed", "failed"}) {
    EXPECT_TRUE(wartosci(zlecenia, "state").contains(stan)) << stan;
  }
  const auto poczta = wywolaj("GET", "/api/poczta", {}, {{"limit", "200"}}).cialo["items"];
  for (const char* etykieta : {"urgent", "important", "info", "noise"}) {
    EXPECT_TRUE(wartosci(poczta, "label").contains(etykieta)) << etykieta;
  }
  EXPECT_NE(poczta.dump().find("injection"), std::string::npos);
  EXPECT_GE(wartosci(wywolaj("GET", "/api/poczta/szkice").cialo["items"], "state").size(), 5u);
  // Unlike the checks above this is an exact match, so an unknown memory kind fails the test as
  // well.
  EXPECT_EQ(wartosci(wywolaj("GET", "/api/pamiec/przeglad").cialo["items"], "kind"),
            (std::set<std::string>{"short_term", "long_term", "process"}));
  const auto audyt = wywolaj("GET", "/api/audyt").cialo["items"];
  EXPECT_NE(audyt.dump().find(R"("undoable":true)"), std::string::npos);
  EXPECT_TRUE(wartosci(audyt, "result").contains("error"));
  const auto kontekst = wywolaj("GET", "/api/kontekst").cialo;
  EXPECT_FALSE(kontekst["calendar"]["now"].empty());
  EXPECT_FALSE(kontekst["calendar"]["next24h"].empty());
  EXPECT_FALSE(kontekst["unread"]["urgentMail"].empty());
  EXPECT_TRUE(std::filesystem::exists(katalog / "releases" / "latest.json"));

  // A second start keeps what is there and adds nothing.
  const auto liczba = [&] {
    // The statement is prepared anew on each call and has to be stepped once before column 0 holds
    // the sum.
    auto z =
        baza->przygotuj("SELECT (SELECT COUNT(*) FROM decyzje) + (SELECT COUNT(*) FROM poczta)");
    z.krok();
    return z.liczba(0);
  };
  const auto przed = liczba();
  // Seeding again with a clock one hour later shows that existing data, and not an equal
  // timestamp, is what stops it from inserting.
  przygotuj_dane(*baza, kTeraz + 3600);
  EXPECT_EQ(liczba(), przed);
}

TEST_F(PrzegladTest, StanLiczyDecyzjeRozmowyIAgentow) {
  auto stan = wywolaj("GET", "/api/stan").cialo;
  EXPECT_EQ(stan["conversations"], 0);  // the conversations table does not exist yet
  // The counter is compared with the length of the filtered list, so both routes must agree on
  // what pending means.
  EXPECT_EQ(stan["pendingDecisions"],
            wywolaj("GET", "/api/decyzje", {}, {{"stan", "pending"}}).cialo["items"].size());
  std::size_t pracujace = 0;
  // Only orders in the running state count as active agents; queued ones add 0.
  for (const auto& z : pozycje("GET", "/api/zlecenia")) pracujace += z["state"] == "running";
  EXPECT_EQ(stan["activeAgents"], pracujace);

  // The same route must cope with the table being absent and then pick it up once it exists,
  // without a restart.
  baza->wykonaj_skrypt(
      "CREATE TABLE rozmowy (id TEXT PRIMARY KEY, tytul TEXT, utworzono INTEGER NOT NULL, "
      "zmieniono INTEGER NOT NULL); INSERT INTO rozmowy VALUES ('r1', 'a', 1, 1), ('r2', 'b', 2, "
      "2);");
  EXPECT_EQ(wywolaj("GET", "/api/stan").cialo["conversations"], 2);
}

TEST_F(PrzegladTest, PolecenieRozstrzygnieciaTylkoDlaOczekujacej) {
  const auto polecenie =
      wywolaj("POST", "/api/decyzje/{}/pokaz-w-sesji", {"dec-oferta"}, {}, json::object()).cialo;
  EXPECT_TRUE(polecenie["instruction"].is_string());
  EXPECT_EQ(polecenie["place"], "oferty");
  // place is left out entirely when a decision has none, instead of being sent as null.
  EXPECT_FALSE(
      wywolaj("POST", "/api/decyzje/{}/pokaz-w-sesji", {"dec-domena"}).cialo.contains("place"));
  // dec-spotkanie exists but is not pending, hence a conflict and not E_NOT_FOUND.
  EXPECT_EQ(kod_bledu("POST", "/api/decyzje/{}/pokaz-w-sesji", {"dec-spotkanie"}), "E_CONFLICT");
  EXPECT_EQ(kod_bledu("POST", "/api/decyzje/{}/pokaz-w-sesji", {"nie-ma"}), "E_NOT_FOUND");
  EXPECT_EQ(kod_bledu("POST", "/api/decyzje/{}/pokaz-w-sesji", {"dec-oferta"}, {}, json::array()),
            "E_BAD_REQUEST");
}

TEST_F(PrzegladTest, KosztZOstatnichDniIKalendarz) {
  const auto doba = wywolaj("GET", "/api/koszt", {}, {{"dni", "1"}}).cialo;
  // The seven-day window contains the one-day window, so strictly larger totals prove that the dni
  // parameter widens the range.
  const auto tydzien = wywolaj("GET", "/api/koszt", {}, {{"dni", "7"}}).cialo;
  EXPECT_GT(doba["calls"].get<int>(), 0);
  EXPECT_GT(tydzien["calls"].get<int>(), doba["calls"].get<int>());
  EXPECT_GT(tydzien["costUsd"].get<double>(), doba["costUsd"].get<double>());
  EXPECT_EQ(kod_bledu("GET", "/api/koszt", {}, {{"dni", "0"}}), "E_BAD_REQUEST");
  const auto kalendarz = wywolaj("GET", "/api/kalendarz", {}, {{"limit", "2"}}).cialo["items"];
  EXPECT_EQ(kalendarz.size(), 2u);
}

TEST(NazwyPlikowWydan, TylkoBezpieczneNazwy) {
  for (const char* dobra : {"latest.json", "kelvra-axo_1.2.3.apk", "A.zip", "plik"}) {
    EXPECT_TRUE(dane::bezpieczna_nazwa_pliku(dobra)) << dobra;
  }
  // Covers path separators of both kinds, parent and hidden names, a percent-encoded slash, and
  // spaces, line breaks and letters outside ASCII. The empty name is refused as well.
  for (const char* zla : {"", ".", "..", "../rdzen.db", "..%2Frdzen.db", "a/b", "a\\b", ".ukryty",
                          "plik z spacja", "zażółć.txt", "a\nb", "/etc/passwd"}) {
    EXPECT_FALSE(dane::bezpieczna_nazwa_pliku(zla)) << zla;
  }
}

TEST_F(PrzegladTest, PlikiWydanTylkoZKataloguWydan) {
  const auto manifest = wywolaj("GET", "/releases/latest.json").cialo;
  ASSERT_TRUE(manifest["pliki"].is_array());
  // The file name comes from the manifest, which ties the two together: a listed file must be
  // downloadable and exactly as long as the manifest says.
  const std::string plik = manifest["pliki"][0]["plik"];
  const auto odpowiedz = wywolaj("GET", "/releases/{}", {plik});
  EXPECT_EQ(odpowiedz.surowa_tresc.size(), manifest["pliki"][0]["rozmiar"].get<std::size_t>());
  EXPECT_FALSE(odpowiedz.typ_tresci.empty());

  std::ofstream(katalog / "tajne.txt") << "poza katalogiem";
  // link.txt is an acceptable name inside releases, but it points to a file outside. The name
  // check cannot catch that, so the route has to look at where the path really leads, and it
  // answers as if the file were missing.
  std::filesystem::create_symlink(katalog / "tajne.txt", katalog / "releases" / "link.txt");
  // A bad name is E_BAD_REQUEST, while a well-formed name with no servable file is E_NOT_FOUND.
  EXPECT_EQ(kod_bledu("GET", "/releases/{}", {"../tajne.txt"}), "E_BAD_REQUEST");
  EXPECT_EQ(kod_bledu("GET", "/releases/{}", {"link.txt"}), "E_NOT_FOUND");
  EXPECT_EQ(kod_bledu("GET", "/releases/{}", {"brak.apk"}), "E_NOT_FOUND");

  // Without a manifest the route reports not found; it does not fail in some other way or make up
  // an empty list.
  std::filesystem::remove(katalog / "releases" / "latest.json");
  EXPECT_EQ(kod_bledu("GET", "/releases/latest.json"), "E_NOT_FOUND");
}

}  // namespace
}  // namespace axo::rdzen::testy
