/*
 * Drives the memory, audit and autonomy routes in-process and checks that a change, its audit
 * entry and its undo fit together. A typical path changes something, takes the audit id from the
 * answer or from the newest log entry, posts it to the undo route and reads the state back through
 * a list route. Other tests feed tables of bad or borderline requests and compare error codes,
 * where an empty code means success. Each test starts from freshly seeded data, so ids such as
 * mem-kawa are known in advance.
 */
#include "srodowisko.hpp"

namespace axo::rdzen::testy {
namespace {

using nlohmann::json;

class PamiecTest : public DaneTest {
 protected:
  // Scans up to 200 review entries for the id and returns JSON null when it is absent, so callers
  // can test for deletion with is_null().
  json wpis_z_przegladu(const std::string& id) {
    for (const auto& w : pozycje("GET", "/api/pamiec/przeglad", {}, {{"limit", "200"}})) {
      if (w["id"] == id) return w;
    }
    return nullptr;
  }
  // Same scan over the newest 500 log entries. Indexing the null result of a miss gives null
  // again, so a missing entry shows up as a failed comparison and not as a crash.
  json wpis_audytu(std::int64_t id) {
    for (const auto& w : pozycje("GET", "/api/audyt", {}, {{"limit", "500"}})) {
      if (w["id"] == id) return w;
    }
    return nullptr;
  }
};

TEST_F(PamiecTest, CofniecieUsunieciaPrzywracaWpisIZapisujeWlasnyWpis) {
  const auto dodany = wywolaj("POST", "/api/pamiec", {}, {},
                              {{"kind", "long_term"},
                               {"text", "  Klucze do piwnicy leżą w szufladzie.  "},
                               {"source", "user"}});
  EXPECT_EQ(dodany.status, 201);
  const std::string id = dodany.cialo["id"];
  // The text was sent with two spaces on each side; the stored form is trimmed.
  EXPECT_EQ(dodany.cialo["text"], "Klucze do piwnicy leżą w szufladzie.");

  // Events pile up in the recorder, and adding the entry may already have published some. Clearing
  // here makes the later bylo() check speak for the deletion alone.
  publikacje.zdarzenia.clear();
  const auto usuniecie = wywolaj("DELETE", "/api/pamiec/{}", {id});
  ASSERT_TRUE(usuniecie.cialo["undoAuditId"].is_number_integer());
  const auto id_audytu = usuniecie.cialo["undoAuditId"].get<std::int64_t>();
  EXPECT_TRUE(wpis_z_przegladu(id).is_null());
  EXPECT_EQ(wpis_audytu(id_audytu)["action"], "memory.delete");
  EXPECT_EQ(wpis_audytu(id_audytu)["undoable"], true);
  EXPECT_TRUE(publikacje.bylo("memory.changed"));
  // A second delete of the same id must fail, so one deletion cannot leave two undoable audit
  // entries.
  EXPECT_EQ(kod_bledu("DELETE", "/api/pamiec/{}", {id}), "E_NOT_FOUND");

  publikacje.zdarzenia.clear();
  const auto cofniecie =
      wywolaj("POST", "/api/audyt/{}/cofnij", {std::to_string(id_audytu)}, {}, json::object());
  const auto przywrocony = wpis_z_przegladu(id);
  // The fatal assert stops the test here if the entry did not come back, before its fields are
  // compared.
  ASSERT_FALSE(przywrocony.is_null());
  EXPECT_EQ(przywrocony["text"], "Klucze do piwnicy leżą w szufladzie.");
  EXPECT_EQ(przywrocony["kind"], "long_term");

  // Undo writes its own log entry, which names the calling device and cannot itself be undone. The
  // original entry stays in the log but loses its undoable flag.
  const auto wlasny = wpis_audytu(cofniecie.cialo["auditId"].get<std::int64_t>());
  EXPECT_EQ(wlasny["action"], "audit.undo");
  EXPECT_EQ(wlasny["actor"], "device:komputer-1");
  EXPECT_EQ(wlasny["undoable"], false);
  EXPECT_EQ(wpis_audytu(id_audytu)["undoable"], false);
  EXPECT_TRUE(publikacje.bylo("memory.changed"));
  EXPECT_TRUE(publikacje.bylo("audit.entry"));

  // With the flag cleared, repeating the undo is a conflict, so an old state cannot be restored
  // twice over newer changes.
  EXPECT_EQ(kod_bledu("POST", "/api/audyt/{}/cofnij", {std::to_string(id_audytu)}), "E_CONFLICT");
}

TEST_F(PamiecTest, CofniecieZmianyPrzywracaPoprzedniaTresc) {
  const auto zmieniony = wywolaj("PUT", "/api/pamiec/{}", {"mem-kawa"}, {},
                                 {{"text", "Marta pije herbatę."}, {"kind", "short_term"}});
  EXPECT_EQ(zmieniony.cialo["text"], "Marta pije herbatę.");
  EXPECT_EQ(zmieniony.cialo["kind"], "short_term");
  // The update answer is not used for an audit id here; with limit 1 the log returns its newest
  // entry, which must be the update just made.
  const auto wpisy = wywolaj("GET", "/api/audyt", {}, {{"limit", "1"}}).cialo["items"];
  ASSERT_EQ(wpisy.size(), 1u);
  EXPECT_EQ(wpisy[0]["action"], "memory.update");
  wywolaj("POST", "/api/audyt/{}/cofnij", {std::to_string(wpisy[0]["id"].get<std::int64_t>())});
  // Both fields were changed by one request, so one undo has to bring both back.
  EXPECT_EQ(wpis_z_przegladu("mem-kawa")["text"], "Marta pije kawę bez cukru, z mlekiem owsianym.");
  EXPECT_EQ(wpis_z_przegladu("mem-kawa")["kind"], "long_term");
}

TEST_F(PamiecTest, BledneZadaniaPamieciIDziennika) {
  struct Przypadek {
    const char* metoda;
    const char* wzorzec;
    std::vector<std::string> parametry;
    std::map<std::string, std::string> zapytanie;
    json cialo;
    // Expected error code, compared with what kod_bledu returns; a call that wrongly succeeds
    // yields "" and fails the row.
    const char* kod;
  };
  // Rows differ from a valid request in one respect: a one-letter text, an unknown kind, a number
  // as text, 2001 characters, an array as the body, an empty update, a blank query. mem-parking
  // exists only as a deleted entry, so confirming it is E_NOT_FOUND.
  const Przypadek przypadki[] = {
      {"POST", "/api/pamiec", {}, {}, {{"kind", "long_term"}, {"text", "x"}}, "E_BAD_REQUEST"},
      {"POST",
       "/api/pamiec",
       {},
       {},
       {{"kind", "wieczna"}, {"text", "Dwa słowa"}},
       "E_BAD_REQUEST"},
      {"POST", "/api/pamiec", {}, {}, {{"kind", "process"}, {"text", 12}}, "E_BAD_REQUEST"},
      {"POST",
       "/api/pamiec",
       {},
       {},
       {{"kind", "process"}, {"text", std::string(2001, 'a')}},
       "E_BAD_REQUEST"},
      {"POST", "/api/pamiec", {}, {}, json::array(), "E_BAD_REQUEST"},
      {"PUT", "/api/pamiec/{}", {"mem-kawa"}, {}, json::object(), "E_BAD_REQUEST"},
      {"PUT", "/api/pamiec/{}", {"mem-nie-ma"}, {}, {{"text", "Nowa treść"}}, "E_NOT_FOUND"},
      {"POST", "/api/pamiec/{}/potwierdz", {"mem-parking"}, {}, nullptr, "E_NOT_FOUND"},
      {"GET", "/api/pamiec/szukaj", {}, {{"q", "   "}}, nullptr, "E_BAD_REQUEST"},
      {"GET",
       "/api/pamiec/szukaj",
       {},
       {{"q", "kawa"}, {"limit", "abc"}},
       nullptr,
       "E_BAD_REQUEST"},
      {"GET", "/api/audyt", {}, {{"limit", "0"}}, nullptr, "E_BAD_REQUEST"},
      {"POST", "/api/audyt/{}/cofnij", {"abc"}, {}, nullptr, "E_BAD_REQUEST"},
      {"POST", "/api/audyt/{}/cofnij", {"999999"}, {}, nullptr, "E_NOT_FOUND"},
  };
  for (const auto& p : przypadki) {
    EXPECT_EQ(kod_bledu(p.metoda, p.wzorzec, p.parametry, p.zapytanie, p.cialo), p.kod)
        << p.metoda << " " << p.wzorzec << " " << p.cialo.dump();
  }
  // An entry that was never undoable refuses undo.
  for (const auto& w : pozycje("GET", "/api/audyt", {}, {{"limit", "500"}})) {
    // Entries already undone would land here too, since both carry undoable false and both must
    // answer E_CONFLICT.
    if (w["undoable"] == false) {
      EXPECT_EQ(
          kod_bledu("POST", "/api/audyt/{}/cofnij", {std::to_string(w["id"].get<std::int64_t>())}),
          "E_CONFLICT")
          << w.dump();
    }
  }
}

TEST_F(PamiecTest, WyszukiwanieOdmienionychSlowZOdlegloscia) {
  const auto wynik =
      wywolaj("GET", "/api/pamiec/szukaj", {}, {{"q", "KAWY z mlekiem"}}).cialo["items"];
  ASSERT_FALSE(wynik.empty());
  EXPECT_EQ(wynik[0]["id"], "mem-kawa");
  // Starting below zero lets a first distance of exactly 0 pass; after that each result must be at
  // least as far as the one before it.
  double poprzednia = -1;
  for (const auto& w : wynik) {
    const double d = w["distance"];
    EXPECT_GE(d, poprzednia);
    EXPECT_LT(d, 1.0);
    poprzednia = d;
    EXPECT_NE(w["id"], "mem-parking");  // deleted entries are not found
  }
  EXPECT_TRUE(wywolaj("GET", "/api/pamiec/szukaj", {}, {{"q", "xyzzy"}}).cialo["items"].empty());
  // A query made only of short words still searches by them.
  const auto krotkie = wywolaj("GET", "/api/pamiec/szukaj", {}, {{"q", "9:00"}}).cialo["items"];
  ASSERT_FALSE(krotkie.empty());
  EXPECT_EQ(krotkie[0]["id"], "mem-spotkania");
  // An exact one-word match in a short text is closer than a partial one.
  const auto dokladne =
      wywolaj("GET", "/api/pamiec/szukaj", {}, {{"q", "urodziny"}}).cialo["items"];
  ASSERT_FALSE(dokladne.empty());
  EXPECT_EQ(dokladne[0]["id"], "mem-urodziny");
  EXPECT_DOUBLE_EQ(dokladne[0]["distance"].get<double>(), 0.0);
}

TEST_F(PamiecTest, AutonomiaWGranicachSerwera) {
  struct Przypadek {
    const char* kategoria;
    json poziom;
    const char* kod;
  };
  // Row order matters, because accepted rows change the state checked below. The lock on finanse
  // is 0, so 1 is a conflict and 0 passes; the lock on urzedy is 1, so 2 is a conflict. Level 3 is
  // forbidden everywhere it is tried, and strings, fractions, negatives and null are bad requests.
  const Przypadek przypadki[] = {
      {"praca", 2, ""},
      {"praca", 3, "E_FORBIDDEN"},
      {"*", 3, "E_FORBIDDEN"},
      {"finanse", 1, "E_CONFLICT"},
      {"finanse", 0, ""},
      {"urzedy", 2, "E_CONFLICT"},
      {"urzedy", 0, ""},
      {"*", 2, ""},
      {"nie-ma-takiej", 1, "E_NOT_FOUND"},
      {"praca", "1", "E_BAD_REQUEST"},
      {"praca", 1.5, "E_BAD_REQUEST"},
      {"praca", -1, "E_BAD_REQUEST"},
      {"praca", nullptr, "E_BAD_REQUEST"},
  };
  for (const auto& p : przypadki) {
    EXPECT_EQ(kod_bledu("PUT", "/api/autonomia/{}", {p.kategoria}, {}, {{"level", p.poziom}}),
              p.kod)
        << p.kategoria << " " << p.poziom.dump();
  }
  const auto stan = wywolaj("GET", "/api/autonomia").cialo;
  // The "*" row set the default level. praca still shows 2 from its first row, because the
  // rejected ones left it alone.
  EXPECT_EQ(stan["defaultLevel"], 2);
  std::map<std::string, json> pozycje;
  // Keyed by category so the checks do not depend on the order of the list.
  for (const auto& p : stan["items"]) pozycje[p["category"]] = p;
  EXPECT_EQ(pozycje["praca"]["level"], 2);
  EXPECT_EQ(pozycje["urzedy"]["level"], 0);
  EXPECT_EQ(pozycje["finanse"]["lockedMaxLevel"], 0);
  EXPECT_EQ(pozycje["urzedy"]["lockedMaxLevel"], 1);

  // The change is logged and undo brings the previous level back.
  const auto wpis = wywolaj("GET", "/api/audyt", {}, {{"limit", "1"}}).cialo["items"][0];
  // The last accepted row was "*" with 2, and the refused rows after it must not have been logged,
  // so the newest entry is that change. Undoing it takes the default from 2 back to the seeded 1.
  EXPECT_EQ(wpis["action"], "autonomy.update");
  EXPECT_EQ(wpis["undoable"], true);
  wywolaj("POST", "/api/audyt/{}/cofnij", {std::to_string(wpis["id"].get<std::int64_t>())});
  EXPECT_EQ(wywolaj("GET", "/api/autonomia").cialo["defaultLevel"], 1);
}

}  // namespace
}  // namespace axo::rdzen::testy
