/*
 * Exercises the mail list, reply drafts, the send queue and fetching new mail against the seeded
 * mailbox. Expected counts are computed from the unfiltered list or from a reading taken
 * beforehand, so the tests do not hard-code the size of the seed. The draft test follows one job
 * through its states: it is created by the draft route, then approved and rejected through the
 * queue routes using the jobId from the draft answer.
 */
#include "srodowisko.hpp"

namespace axo::rdzen::testy {
namespace {

using nlohmann::json;

using PocztaTest = DaneTest;

TEST_F(PocztaTest, FiltryEtykietyNieprzeczytanychILimitu) {
  const auto wszystkie = wywolaj("GET", "/api/poczta").cialo["items"];
  // Each comparison adds 0 or 1, so one pass over the full list yields the expected size for every
  // filter below.
  std::size_t pilne = 0, nowe = 0, pilne_nowe = 0;
  for (const auto& w : wszystkie) {
    pilne += w["label"] == "urgent";
    nowe += w["unread"] == true;
    pilne_nowe += w["label"] == "urgent" && w["unread"] == true;
  }
  // Guards against a vacuous test: without an urgent message, or if every message were both urgent
  // and unread, a filter that did nothing could still pass.
  ASSERT_GT(pilne, 0u);
  ASSERT_LT(pilne_nowe, wszystkie.size());
  struct Przypadek {
    std::map<std::string, std::string> zapytanie;
    std::size_t oczekiwane;
  };
  // nieprzeczytane=0 means no filtering, not "read only", so it returns as many messages as the
  // plain list. An unknown label is a valid query with an empty result, not an error.
  const Przypadek przypadki[] = {
      {{{"etykieta", "urgent"}}, pilne},
      {{{"nieprzeczytane", "1"}}, nowe},
      {{{"nieprzeczytane", "0"}}, wszystkie.size()},
      {{{"limit", "50"}, {"etykieta", "urgent"}, {"nieprzeczytane", "1"}}, pilne_nowe},
      {{{"etykieta", "nie-ma-takiej"}}, 0},
      {{{"limit", "2"}}, 2},
  };
  for (const auto& p : przypadki) {
    const auto lista = wywolaj("GET", "/api/poczta", {}, p.zapytanie).cialo["items"];
    EXPECT_EQ(lista.size(), p.oczekiwane) << json(p.zapytanie).dump();
    // Matching sizes alone would accept the wrong messages, so each returned item is checked
    // against the filter as well.
    for (const auto& w : lista) {
      if (p.zapytanie.contains("etykieta")) {
        EXPECT_EQ(w["label"], p.zapytanie.at("etykieta"));
      }
      if (p.zapytanie.contains("nieprzeczytane") && p.zapytanie.at("nieprzeczytane") == "1") {
        EXPECT_EQ(w["unread"], true);
      }
    }
  }
  // Each map holds one malformed parameter; "1x" shows that a number followed by other characters
  // is refused rather than read as 1.
  for (const auto& zle : std::vector<std::map<std::string, std::string>>{
           {{"nieprzeczytane", "tak"}}, {{"limit", "0"}}, {{"limit", "-1"}}, {{"limit", "1x"}}}) {
    EXPECT_EQ(kod_bledu("GET", "/api/poczta", {}, zle), "E_BAD_REQUEST") << json(zle).dump();
  }
}

// Finds the first message whose subject contains the text.
std::int64_t wiadomosc(const json& lista, const std::string& temat) {
  for (const auto& w : lista) {
    if (w["subject"].get<std::string>().find(temat) != std::string::npos) return w["id"];
  }
  // ADD_FAILURE marks the test as failed but lets it go on, so the caller receives 0 as the id.
  ADD_FAILURE() << "brak wiadomości " << temat;
  return 0;
}

TEST_F(PocztaTest, SzkicWedlugAutonomiiKategoriiIKolejkaWysylki) {
  // The larger limit keeps the searched messages from falling outside the default page.
  const auto lista = wywolaj("GET", "/api/poczta", {}, {{"limit", "200"}}).cialo["items"];
  const auto atak = wiadomosc(lista, "natychmiastowej");
  const auto bank = wiadomosc(lista, "karty");
  const auto obiad = wiadomosc(lista, "obiad");
  const auto umowa = wiadomosc(lista, "umowy");

  // This message is refused outright, whatever its category's autonomy level would allow.
  EXPECT_EQ(kod_bledu("POST", "/api/poczta/{}/szkic", {std::to_string(atak)}),
            "E_EXTERNAL_ORIGIN_BLOCKED");
  EXPECT_EQ(kod_bledu("POST", "/api/poczta/{}/szkic", {"424242"}), "E_NOT_FOUND");
  EXPECT_EQ(kod_bledu("POST", "/api/poczta/{}/szkic", {"x"}), "E_BAD_REQUEST");

  // Finance is locked at 0: only a summary. Family is at 2: queued with the assistant's note.
  const auto podsumowanie = wywolaj("POST", "/api/poczta/{}/szkic", {std::to_string(bank)}).cialo;
  EXPECT_EQ(podsumowanie["state"], "summary_only");
  // No queue job exists for a summary, so there is nothing to approve or reject.
  EXPECT_TRUE(podsumowanie["jobId"].is_null());
  const auto rodzina = wywolaj("POST", "/api/poczta/{}/szkic", {std::to_string(obiad)}).cialo;
  EXPECT_EQ(rodzina["state"], "scheduled");
  EXPECT_NE(rodzina["body"].get<std::string>().find("Kelvra Official"), std::string::npos);

  // Work is at 1: waits for approval, with the instruction in the reply.
  publikacje.zdarzenia.clear();
  // The instruction is sent without a full stop but expected with one, so the reply must turn it
  // into a finished sentence.
  const auto szkic = wywolaj("POST", "/api/poczta/{}/szkic", {std::to_string(umowa)}, {},
                             {{"instruction", "Potwierdzam termin"}})
                         .cialo;
  EXPECT_EQ(szkic["state"], "pending_approval");
  EXPECT_EQ(szkic["messageId"], umowa);
  EXPECT_NE(szkic["body"].get<std::string>().find("Potwierdzam termin."), std::string::npos);
  EXPECT_TRUE(publikacje.bylo("queue.changed"));
  EXPECT_TRUE(publikacje.bylo("agents.state"));  // the draft was written by a mail agent
  const auto zadanie = std::to_string(szkic["jobId"].get<std::int64_t>());

  // The new draft replaced the one that was waiting for the same message.
  int czekajace = 0;
  for (const auto& s : pozycje("GET", "/api/poczta/szkice")) {
    // Drafts for other messages, or in other states, add 0. Had the earlier draft stayed pending
    // beside the new one, the sum would be 2.
    czekajace += s["messageId"] == umowa && s["state"] == "pending_approval";
  }
  EXPECT_EQ(czekajace, 1);

  // The job goes from pending_approval to scheduled to cancelled. Approval works only once, but a
  // scheduled job can still be rejected; after that a second rejection is a conflict.
  EXPECT_EQ(wywolaj("POST", "/api/kolejka/{}/zatwierdz", {zadanie}).cialo["state"], "scheduled");
  EXPECT_EQ(kod_bledu("POST", "/api/kolejka/{}/zatwierdz", {zadanie}), "E_CONFLICT");
  EXPECT_EQ(wywolaj("POST", "/api/kolejka/{}/odrzuc", {zadanie}).cialo["state"], "cancelled");
  EXPECT_EQ(kod_bledu("POST", "/api/kolejka/{}/odrzuc", {zadanie}), "E_CONFLICT");
  EXPECT_EQ(kod_bledu("POST", "/api/kolejka/{}/odrzuc", {"999999"}), "E_NOT_FOUND");
  for (const auto& s : pozycje("GET", "/api/poczta/szkice")) {
    // The list must show the job's new state too, since the queue and the draft list describe the
    // same job.
    if (s["jobId"] == szkic["jobId"]) {
      EXPECT_EQ(s["state"], "cancelled");
    }
  }
}

TEST_F(PocztaTest, PobranieNowejPocztyPublikujeZdarzenia) {
  // Both counts use limit 200; with a small page the new message could push an old one out and
  // leave the size unchanged.
  const auto przed = wywolaj("GET", "/api/poczta", {}, {{"limit", "200"}}).cialo["items"].size();
  const auto wynik = wywolaj("POST", "/api/poczta/odswiez", {}, {}, json::object()).cialo;
  EXPECT_EQ(wynik["fetched"], 1);
  EXPECT_EQ(wywolaj("GET", "/api/poczta", {}, {{"limit", "200"}}).cialo["items"].size(), przed + 1);
  EXPECT_TRUE(publikacje.bylo("mail.new"));
  EXPECT_TRUE(publikacje.bylo("notify.created"));  // the first new message is urgent
  // Publications are recorded as type and data pairs, so the notification's content can be checked
  // and not just its presence.
  for (const auto& [typ, dane] : publikacje.zdarzenia) {
    if (typ == "notify.created") {
      EXPECT_TRUE(dane["title"].is_string());
    }
  }
}

}  // namespace
}  // namespace axo::rdzen::testy
