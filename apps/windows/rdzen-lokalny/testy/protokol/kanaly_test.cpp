// The realtime channel: WebSocket challenge and answer, resumption, gaps, heartbeats,
// revocation and the Server-Sent Events stream with Last-Event-ID.

#include <gtest/gtest.h>

#include "klient.hpp"

namespace axo::rdzen::testy {
namespace {

// Each test gets its own fixture, and the member order matters: the directory must exist before
// the server starts on it, and pairing needs a running server. Destruction runs the other way, so
// the process has exited before its data directory is removed.
class Kanaly : public ::testing::Test {
 protected:
  // Publishes through a second, short-lived process that shares only the data directory with the
  // server, so delivery to an open channel is part of what is tested. The command prints the
  // sequence number, and stoll stops at the line feed after it.
  std::int64_t opublikuj(const std::string& typ,
                         const nlohmann::json& dane = nlohmann::json::object()) {
    const auto wynik =
        uruchom_polecenie({"zdarzenie", nlohmann::json{{"type", typ}, {"payload", dane}}.dump(),
                           "--dane", katalog.sciezka().string()});
    if (wynik.kod != 0) throw std::runtime_error("zdarzenie: kod " + std::to_string(wynik.kod));
    return std::stoll(wynik.wyjscie);
  }

  KatalogTymczasowy katalog;
  std::unique_ptr<ProcesRdzenia> rdzen = std::make_unique<ProcesRdzenia>(
      katalog.sciezka(), std::vector<std::string>{"--bufor-zdarzen", "5"});
  Urzadzenie u = sparowane(*rdzen, katalog.sciezka());
};

TEST_F(Kanaly, WyzwanieGotowoscIZdarzeniaZRosnacymSeq) {
  KlientWs ws(*rdzen);
  EXPECT_EQ(ws.nonce_wyzwania.size(), 32u);
  ws.uwierzytelnij(u);
  const auto gotowe = ws.odbierz_typ("stream.ready");
  ASSERT_TRUE(gotowe);
  EXPECT_FALSE((*gotowe)["payload"].value("resumed", false));

  const auto s1 = opublikuj("notify.created", {{"title", "Pierwsze"}});
  const auto s2 = opublikuj("mail.new");
  EXPECT_GT(s2, s1);
  // Wait in the order of publishing: odbierz_typ discards frames of other types, so asking for
  // mail.new first would throw notify.created away.
  const auto z1 = ws.odbierz_typ("notify.created");
  const auto z2 = ws.odbierz_typ("mail.new");
  ASSERT_TRUE(z1 && z2);
  EXPECT_EQ((*z1)["seq"], s1);
  EXPECT_EQ((*z1)["payload"]["title"], "Pierwsze");
  EXPECT_EQ((*z2)["seq"], s2);
  for (const char* pole : {"id", "sessionId", "status", "timestamp"}) {
    EXPECT_TRUE((*z1)[pole].is_string()) << pole;
  }
}

TEST_F(Kanaly, ZlaOdpowiedzTo4401AOdwolaneTo4403) {
  {
    KlientWs ws(*rdzen);
    Urzadzenie obce;  // a signature under a key the core does not know for this id
    obce.id = u.id;
    ws.uwierzytelnij(obce);
    // This read must come before the check of the close code, because kod_zamkniecia() stays 0
    // until a read meets the close frame.
    EXPECT_FALSE(ws.odbierz_typ("stream.ready"));
    EXPECT_EQ(ws.kod_zamkniecia(), 4401);
  }
  {
    KlientWs ws(*rdzen);
    ws.wyslij({{"type", "auth.response"}, {"payload", "nie obiekt"}});
    EXPECT_FALSE(ws.odbierz_typ("stream.ready"));
    EXPECT_EQ(ws.kod_zamkniecia(), 4401);
  }
  // Revoked while connected: the open socket closes with 4403, and a new one is refused so.
  KlientWs polaczony(*rdzen);
  polaczony.uwierzytelnij(u);
  ASSERT_TRUE(polaczony.odbierz_typ("stream.ready"));
  ASSERT_EQ(uruchom_polecenie({"odwolaj", u.id, "--dane", katalog.sciezka().string()}).kod, 0);
  // No event of type "nigdy" is published, so this call drains whatever still arrives and returns
  // once the socket closes or the time runs out.
  EXPECT_FALSE(polaczony.odbierz_typ("nigdy"));
  EXPECT_EQ(polaczony.kod_zamkniecia(), 4403);

  KlientWs nowy(*rdzen);
  nowy.uwierzytelnij(u);
  EXPECT_FALSE(nowy.odbierz_typ("stream.ready"));
  EXPECT_EQ(nowy.kod_zamkniecia(), 4403);
}

TEST_F(Kanaly, WznowienieOdtwarzaPominieteZdarzenia) {
  const auto s1 = opublikuj("queue.changed");
  const auto s2 = opublikuj("audit.entry");
  const auto s3 = opublikuj("memory.changed");
  KlientWs ws(*rdzen);
  // The position names the last event already seen, so replay starts just after it: with events 1,
  // 2 and 3 and position 1, events 2 and 3 follow.
  ws.uwierzytelnij(u, s1);
  // Plain odbierz() skips nothing, so these reads also prove the order: stream.ready first, then
  // the replayed events with no other frame between them.
  const auto gotowe = ws.odbierz();
  ASSERT_TRUE(gotowe);
  ASSERT_EQ((*gotowe)["type"], "stream.ready");
  EXPECT_EQ((*gotowe)["payload"]["resumed"], true);
  const auto a = ws.odbierz();
  const auto b = ws.odbierz();
  ASSERT_TRUE(a && b);
  EXPECT_EQ((*a)["seq"], s2);
  EXPECT_EQ((*a)["type"], "audit.entry");
  EXPECT_EQ((*b)["seq"], s3);
  // Live events follow the replay.
  const auto s4 = opublikuj("agents.state");
  const auto c = ws.odbierz_typ("agents.state");
  ASSERT_TRUE(c);
  EXPECT_EQ((*c)["seq"], s4);
}

TEST_F(Kanaly, LukaWznowieniaToE_RESUME_GAP) {
  const auto pierwszy = opublikuj("mail.new");
  // Seven events are published in all. If they are numbered 1 to 7, the buffer keeps 3 to 7, and
  // resuming after 1 would need the lost event 2. The second position lies ahead of every number
  // issued so far.
  for (int i = 0; i < 6; ++i) opublikuj("mail.new");  // the buffer holds 5
  for (const std::int64_t pozycja : {pierwszy, pierwszy + 1000}) {
    SCOPED_TRACE(pozycja);
    KlientWs ws(*rdzen);
    ws.uwierzytelnij(u, pozycja);
    const auto gotowe = ws.odbierz();
    ASSERT_TRUE(gotowe);
    EXPECT_EQ((*gotowe)["type"], "stream.ready");
    // A missing "resumed" field counts as false here. The connection stays open after a gap, and
    // the error comes as the next frame.
    EXPECT_NE((*gotowe)["payload"].value("resumed", false), true);
    const auto blad = ws.odbierz();
    ASSERT_TRUE(blad);
    EXPECT_EQ((*blad)["type"], "error");
    EXPECT_EQ((*blad)["payload"]["code"], "E_RESUME_GAP");
  }
}

TEST_F(Kanaly, PulsIZerwanie) {
  // The old process must be gone first. Assigning directly would start the new one while the old
  // one still runs on the same directory. The device stays usable because its pairing outlives the
  // process.
  rdzen.reset();
  rdzen =
      std::make_unique<ProcesRdzenia>(katalog.sciezka(), std::vector<std::string>{"--puls", "1"});
  KlientWs ws(*rdzen);
  ws.uwierzytelnij(u);
  ASSERT_TRUE(ws.odbierz_typ("stream.ready"));
  const auto puls = ws.odbierz_typ("system.heartbeat", std::chrono::seconds(5));
  ASSERT_TRUE(puls);
  // Without a sequence number a heartbeat gives no position to resume from.
  EXPECT_FALSE(puls->contains("seq"));
  KlientSse sse(*rdzen, u);
  ASSERT_TRUE(sse.odbierz_typ("stream.ready"));
  ASSERT_TRUE(sse.odbierz_typ("system.heartbeat", std::chrono::seconds(5)));

  const auto wynik = uruchom_polecenie({"zerwij", "--dane", katalog.sciezka().string()});
  ASSERT_EQ(wynik.kod, 0);
  EXPECT_FALSE(ws.odbierz_typ("nigdy"));
  // A timeout also yields nullopt, so this check is what proves the closure. A drop without a
  // close frame leaves the code at 0 and passes the two checks below.
  EXPECT_TRUE(ws.zamkniety());
  EXPECT_NE(ws.kod_zamkniecia(), 4401);
  EXPECT_NE(ws.kod_zamkniecia(), 4403);
  EXPECT_FALSE(sse.odbierz_typ("nigdy"));
  // For an accepted stream this flag is set only by the zero-length final chunk, so a socket that
  // is merely cut off would fail here.
  EXPECT_TRUE(sse.zakonczony());
}

TEST_F(Kanaly, StrumienSseZLastEventId) {
  const auto s1 = opublikuj("decisions.pending");
  const auto s2 = opublikuj("queue.changed");
  KlientSse sse(*rdzen, u, s1);
  ASSERT_EQ(sse.status(), 200u);
  const auto gotowe = sse.odbierz();
  ASSERT_TRUE(gotowe);
  EXPECT_EQ(gotowe->dane["type"], "stream.ready");
  EXPECT_EQ(gotowe->dane["payload"]["resumed"], true);
  const auto powtorzone = sse.odbierz();
  ASSERT_TRUE(powtorzone);
  EXPECT_EQ(powtorzone->id, s2);
  EXPECT_EQ(powtorzone->dane["seq"], s2);
  const auto s3 = opublikuj("access.changed");
  const auto zywe = sse.odbierz_typ("access.changed");
  ASSERT_TRUE(zywe);
  EXPECT_EQ(zywe->id, s3);

  // Revocation ends the stream with E_DEVICE_REVOKED.
  ASSERT_EQ(uruchom_polecenie({"odwolaj", u.id, "--dane", katalog.sciezka().string()}).kod, 0);
  const auto blad = sse.odbierz_typ("error");
  ASSERT_TRUE(blad);
  EXPECT_EQ(blad->dane["payload"]["code"], "E_DEVICE_REVOKED");
  EXPECT_FALSE(sse.odbierz());
  EXPECT_TRUE(sse.zakonczony());
  // And a new stream is refused.
  KlientSse ponowny(*rdzen, u);
  // The constructor does not throw on an error status; it keeps the body in cialo_bledu.
  EXPECT_EQ(ponowny.status(), 401u);
  EXPECT_NE(ponowny.cialo_bledu.find("E_DEVICE_REVOKED"), std::string::npos);
}

TEST_F(Kanaly, ZdarzeniaPrzetrwajaRestart) {
  const auto s1 = opublikuj("mail.new");
  const auto s2 = opublikuj("audit.entry");
  // Stopping explicitly checks for a clean exit status. The destructor that runs on the next
  // assignment then finds no process left to stop.
  ASSERT_EQ(rdzen->zatrzymaj(), 0);
  rdzen = std::make_unique<ProcesRdzenia>(katalog.sciezka());
  KlientWs ws(*rdzen);
  ws.uwierzytelnij(u, s1);
  const auto gotowe = ws.odbierz();
  ASSERT_TRUE(gotowe);
  EXPECT_EQ((*gotowe)["payload"]["resumed"], true);
  const auto z = ws.odbierz();
  ASSERT_TRUE(z);
  EXPECT_EQ((*z)["seq"], s2);
  // Numbering goes on after the restart.
  EXPECT_GT(opublikuj("mail.new"), s2);
}

}  // namespace
}  // namespace axo::rdzen::testy
