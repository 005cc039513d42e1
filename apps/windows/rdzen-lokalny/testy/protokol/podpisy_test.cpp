// Signed requests as the core sees them: every change to what was signed is refused.

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <utility>

#include "klient.hpp"
#include "obsluga.hpp"
#include "serwer/podpisy.hpp"

namespace axo::rdzen::testy {
namespace {

// Checks how the core accepts or refuses signed HTTP requests, mostly by signing one thing and
// sending another. The fixture starts a core on a temporary directory and pairs one device with
// it; tests then sign with that device's key, alter the request, the headers or the device, and
// compare the status and error code. Used nonces and device records live in the shared directory,
// which lets a test replace the process or revoke a device by command and carry on. The
// Weryfikator test calls the timestamp check directly, because its exact edges need a clock that
// stands still.
class Podpisy : public ::testing::Test {
 protected:
  KatalogTymczasowy katalog;
  // Held by pointer so that a test can stop the process and start another on the same directory.
  // The order of the three members matters: the process needs the path, and pairing below needs
  // the running process.
  std::unique_ptr<ProcesRdzenia> rdzen = std::make_unique<ProcesRdzenia>(katalog.sciezka());
  Urzadzenie u = sparowane(*rdzen, katalog.sciezka());
};

TEST_F(Podpisy, ZdrowieBezPodpisuZWersjaIDataHttp) {
  const auto odp = wyslij_http(*rdzen, "GET", "/api/zdrowie", "", {});
  ASSERT_EQ(odp.status, 200u);
  EXPECT_FALSE(odp.json()["version"].get<std::string>().empty());
  // IMF-fixdate, close to the local clock.
  const std::string data = odp.naglowki.at("date");
  std::tm t{};
  const char* koniec = ::strptime(data.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &t);
  ASSERT_NE(koniec, nullptr) << data;
  // strptime returns a pointer just past what it matched, so a terminator there means that nothing
  // follows "GMT".
  EXPECT_EQ(*koniec, '\0') << data;
  // timegm reads the broken-down time as UTC; mktime would apply the local zone. Five seconds
  // allow for the time between the answer and this check.
  EXPECT_LE(std::llabs(static_cast<long long>(::timegm(&t)) - teraz()), 5) << data;
  // Error answers carry it too.
  EXPECT_TRUE(wyslij_http(*rdzen, "GET", "/api/stan", "", {}).naglowki.contains("date"));
}

// Keeps the signed and the sent request apart, so a row can differ in exactly one part. An empty
// kod marks a row that should succeed and skips the check of the error body.
struct Przypadek {
  const char* nazwa;
  // Signed as (metoda, cel, cialo) …
  std::string metoda, cel, cialo;
  // … sent as (metoda, cel, cialo).
  std::string wyslana_metoda, wyslany_cel, wyslane_cialo;
  // Added to the current time when signing, while the server judges by its own clock. Positive
  // values lie in the future.
  std::int64_t przesuniecie;  // timestamp skew in seconds
  unsigned status;
  std::string kod;
};

TEST_F(Podpisy, ZmienioneZadaniaSaOdrzucane) {
  // The unchanged first row is the control: it shows that the 401s below come from the change.
  // "limit=%35" decodes to "limit=5" and is still refused, so the signature covers the target as
  // written. The -290 row keeps ten seconds from the 300-second edge, as the clock moves on
  // between signing and checking.
  const std::vector<Przypadek> przypadki = {
      {"bez zmian", "GET", "/api/rozmowy?limit=5", "", "GET", "/api/rozmowy?limit=5", "", 0, 200,
       ""},
      {"metoda", "POST", "/api/rozmowy", "{}", "GET", "/api/rozmowy", "{}", 0, 401,
       "E_UNAUTHORIZED"},
      {"ścieżka", "GET", "/api/rozmowy?limit=5", "", "GET", "/api/urzadzenia?limit=5", "", 0, 401,
       "E_UNAUTHORIZED"},
      {"zapytanie", "GET", "/api/rozmowy?limit=5", "", "GET", "/api/rozmowy?limit=6", "", 0, 401,
       "E_UNAUTHORIZED"},
      {"kolejność zapytania", "GET", "/api/rozmowy?limit=5&x=1", "", "GET",
       "/api/rozmowy?x=1&limit=5", "", 0, 401, "E_UNAUTHORIZED"},
      {"kodowanie zapytania", "GET", "/api/rozmowy?limit=%35", "", "GET", "/api/rozmowy?limit=5",
       "", 0, 401, "E_UNAUTHORIZED"},
      {"treść", "POST", "/api/rozmowy", R"({"title":"a"})", "POST", "/api/rozmowy",
       R"({"title":"b"})", 0, 401, "E_UNAUTHORIZED"},
      {"treść z dodaną spacją", "POST", "/api/rozmowy", R"({"title":"a"})", "POST", "/api/rozmowy",
       R"({"title":"a"} )", 0, 401, "E_UNAUTHORIZED"},
      {"czas w przyszłości", "GET", "/api/rozmowy", "", "GET", "/api/rozmowy", "", 301, 400,
       "E_BAD_REQUEST"},
      {"czas w przeszłości", "GET", "/api/rozmowy", "", "GET", "/api/rozmowy", "", -301, 400,
       "E_BAD_REQUEST"},
      {"czas na skraju okna", "GET", "/api/rozmowy", "", "GET", "/api/rozmowy", "", -290, 200, ""},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.nazwa);
    // Signs the first triple; the call below sends the second one with these headers. No nonce is
    // passed, so the rows do not depend on a shared one.
    const auto podpis = podpisz_zadanie(u, p.metoda, p.cel, p.cialo, teraz() + p.przesuniecie);
    const auto odp = wyslij_http(*rdzen, p.wyslana_metoda, p.wyslany_cel, p.wyslane_cialo,
                                 naglowki_podpisu(u, podpis));
    EXPECT_EQ(odp.status, p.status) << odp.cialo;
    if (!p.kod.empty()) {
      EXPECT_EQ(odp.json()["code"], p.kod) << odp.cialo;
      EXPECT_TRUE(odp.json()["message"].is_string());
    }
  }
}

TEST_F(Podpisy, ObcyKluczNieznaneUrzadzenieIBrakNaglowkow) {
  const Urzadzenie inne = sparowane(*rdzen, katalog.sciezka());
  // Signed by another paired device's key while naming this one.
  Urzadzenie podszywajace = inne;
  // The copy keeps the other device's key and takes over this id. The server therefore verifies
  // against u's registered key, and the signature does not match.
  podszywajace.id = u.id;
  auto odp = podpisane(*rdzen, podszywajace, "GET", "/api/rozmowy");
  EXPECT_EQ(odp.status, 401u);
  EXPECT_EQ(odp.json()["code"], "E_UNAUTHORIZED");

  // Has a key of its own but an id that was never registered. The answer equals that for a bad
  // signature, so it does not tell which ids exist.
  Urzadzenie nieznane;
  nieznane.id = "urz-nieznane";
  odp = podpisane(*rdzen, nieznane, "GET", "/api/rozmowy");
  EXPECT_EQ(odp.status, 401u);
  EXPECT_EQ(odp.json()["code"], "E_UNAUTHORIZED");

  // Names a paired device but leaves out timestamp, nonce and signature. Missing headers count as
  // unauthenticated, 401, not as a malformed request.
  odp = wyslij_http(*rdzen, "GET", "/api/rozmowy", "", {{"X-Axo-Device", u.id}});
  EXPECT_EQ(odp.status, 401u);
  EXPECT_EQ(odp.json()["code"], "E_UNAUTHORIZED");

  // Unknown routes under /api/ are not revealed without a signature.
  EXPECT_EQ(wyslij_http(*rdzen, "GET", "/api/nie-ma", "", {}).status, 401u);
  EXPECT_EQ(podpisane(*rdzen, u, "GET", "/api/nie-ma").status, 404u);
}

TEST_F(Podpisy, PoziomPrzegladarkiITrasyBezPodpisu) {
  const Urzadzenie przegladarka = sparowane(*rdzen, katalog.sciezka(), "browser");
  // The signature is valid, so the refusal is 403 and not 401. The same device may read
  // conversations, and the fully paired u may read this route, which leaves the level as the
  // cause.
  auto odp = podpisane(*rdzen, przegladarka, "GET", "/api/dostepy");
  EXPECT_EQ(odp.status, 403u) << odp.cialo;
  EXPECT_EQ(odp.json()["code"], "E_FORBIDDEN");
  EXPECT_EQ(podpisane(*rdzen, przegladarka, "GET", "/api/rozmowy").status, 200u);
  EXPECT_EQ(podpisane(*rdzen, u, "GET", "/api/dostepy").status, 200u);
  // The release manifest is served without signature headers.
  odp = wyslij_http(*rdzen, "GET", "/releases/latest.json", "", {});
  EXPECT_EQ(odp.status, 200u) << odp.cialo;
  EXPECT_TRUE(odp.json().is_object());
}

TEST_F(Podpisy, PonownyNonceToE_REPLAYTakzePoRestarcie) {
  // Kept in a variable because the identical headers are sent three times: accepted, refused as a
  // replay, and refused again after the restart.
  const auto podpis = podpisz_zadanie(u, "GET", "/api/rozmowy", "");
  EXPECT_EQ(wyslij_http(*rdzen, "GET", "/api/rozmowy", "", naglowki_podpisu(u, podpis)).status,
            200u);
  auto odp = wyslij_http(*rdzen, "GET", "/api/rozmowy", "", naglowki_podpisu(u, podpis));
  EXPECT_EQ(odp.status, 409u);
  EXPECT_EQ(odp.json()["code"], "E_REPLAY");

  // The same nonce with a fresh signature and timestamp is still a replay.
  const auto drugi = podpisz_zadanie(u, "GET", "/api/rozmowy", "", teraz() + 1, podpis.nonce);
  EXPECT_EQ(wyslij_http(*rdzen, "GET", "/api/rozmowy", "", naglowki_podpisu(u, drugi)).status,
            409u);

  // The old process must have ended before another opens the same directory. The first timestamp
  // is still inside the window afterwards, so it is the stored nonce that has to stop the request.
  ASSERT_EQ(rdzen->zatrzymaj(), 0);
  rdzen = std::make_unique<ProcesRdzenia>(katalog.sciezka());
  odp = wyslij_http(*rdzen, "GET", "/api/rozmowy", "", naglowki_podpisu(u, podpis));
  EXPECT_EQ(odp.status, 409u);
  EXPECT_EQ(odp.json()["code"], "E_REPLAY");
}

TEST_F(Podpisy, OdwolaneUrzadzenieDostajeE_DEVICE_REVOKED) {
  ASSERT_EQ(podpisane(*rdzen, u, "GET", "/api/rozmowy").status, 200u);
  const auto wynik = uruchom_polecenie({"odwolaj", u.id, "--dane", katalog.sciezka().string()});
  ASSERT_EQ(wynik.kod, 0);
  // The running server refuses the very next request, with no restart in between.
  const auto odp = podpisane(*rdzen, u, "GET", "/api/rozmowy");
  EXPECT_EQ(odp.status, 401u);
  EXPECT_EQ(odp.json()["code"], "E_DEVICE_REVOKED");
  // A forged request naming the revoked device is still just unauthorised.
  Urzadzenie obce;
  // Carries the revoked id with a different key. The signature is judged first, so the revocation
  // is disclosed only to a holder of the right key.
  obce.id = u.id;
  EXPECT_EQ(podpisane(*rdzen, obce, "GET", "/api/rozmowy").json()["code"], "E_UNAUTHORIZED");
  // Unknown devices cannot be revoked.
  EXPECT_EQ(uruchom_polecenie({"odwolaj", "urz-brak", "--dane", katalog.sciezka().string()}).kod,
            1);
}

TEST_F(Podpisy, ZleDaneDostajaKodINieSzkodza) {
  struct Zly {
    const char* nazwa;
    std::string metoda, cel, cialo;
    unsigned status;
  };
  // These requests are signed correctly, so they get past authentication and fail on content,
  // route or method. The nested row is 100,000 opening brackets without a closing one.
  const std::vector<Zly> przypadki = {
      {"nie JSON", "POST", "/api/rozmowy", "{tytul", 400},
      {"zły typ", "POST", "/api/rozmowy", R"({"title": 5})", 400},
      {"tablica zamiast obiektu", "POST", "/api/rozmowy", "[]", 400},
      {"zagnieżdżenie", "POST", "/api/rozmowy", std::string(100000, '['), 400},
      {"zły limit", "GET", "/api/rozmowy?limit=abc", "", 400},
      {"złe kodowanie", "GET", "/api/rozmowy?limit=%zz", "", 400},
      {"nieznana trasa", "GET", "/api/nie-ma-takiej", "", 404},
      {"zła metoda", "DELETE", "/api/rozmowy", "", 405},
      {"nieznana rozmowa", "GET", "/api/rozmowy/roz-brak/wiadomosci", "", 404},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.nazwa);
    const auto odp = podpisane(*rdzen, u, p.metoda, p.cel, p.cialo);
    EXPECT_EQ(odp.status, p.status) << odp.cialo;
    EXPECT_TRUE(odp.json()["code"].is_string()) << odp.cialo;
    // HTTP requires an Allow header with a 405. The ASSERT guards the at() below, which throws
    // when the key is missing.
    if (p.status == 405) {
      ASSERT_TRUE(odp.naglowki.contains("allow"));
      EXPECT_NE(odp.naglowki.at("allow").find("GET"), std::string::npos);
    }
  }
  // Over the body limit: refused before the body is read.
  const auto odp = wyslij_surowe(
      *rdzen, "POST /api/rozmowy HTTP/1.1\r\nHost: x\r\nContent-Length: 2097152\r\n\r\n" +
                  std::string(100000, 'a'));
  // Content-Length announces 2 MiB but 100,000 bytes are sent, so a server waiting for the whole
  // body would not answer. The request is also unsigned, and 413 comes ahead of 401.
  EXPECT_TRUE(odp.starts_with("HTTP/1.1 413")) << odp.substr(0, 200);
  EXPECT_NE(odp.find("\"code\""), std::string::npos);
  // Headers over the limit and a garbled request line.
  EXPECT_TRUE(wyslij_surowe(*rdzen, "GET /api/zdrowie HTTP/1.1\r\nX-Dlugi: " +
                                        std::string(64 * 1024, 'x') + "\r\n\r\n")
                  .starts_with("HTTP/1.1 400"));
  EXPECT_TRUE(wyslij_surowe(*rdzen, "\x01\x02 nonsens\r\n\r\n").starts_with("HTTP/1.1 400"));
  // Still serving, and still verifying.
  EXPECT_EQ(wyslij_http(*rdzen, "GET", "/api/zdrowie", "", {}).status, 200u);
  EXPECT_EQ(podpisane(*rdzen, u, "GET", "/api/rozmowy").status, 200u);
}

// The timestamp window's exact edges, against a fixed clock.
TEST(Weryfikator, ZnacznikCzasuNaKrawedziachOkna) {
  constexpr std::int64_t kZegar = 1'800'000'000;
  // Both edges belong to the window: 300 seconds either way is accepted, 301 is not.
  const std::pair<std::int64_t, bool> przypadki[] = {
      {-301, false}, {-300, true}, {0, true}, {300, true}, {301, false}};
  for (const auto& [przesuniecie, przyjety] : przypadki) {
    SCOPED_TRACE(przesuniecie);
    // The signature field holds plain text, yet the middle rows must pass: this call judges the
    // timestamp and leaves the signature alone.
    NaglowkiPodpisu n{std::to_string(kZegar + przesuniecie), "AbCdEfGhIjKlMnOp", "podpis", "u"};
    // Stays true unless the check throws BladApi. An exception of another type is not caught here
    // and fails the test.
    bool wynik = true;
    try {
      Weryfikator::sprawdz_znacznik(n, kZegar);
    } catch (const BladApi& blad) {
      wynik = false;
      EXPECT_EQ(blad.kod, "E_BAD_REQUEST");
    }
    EXPECT_EQ(wynik, przyjety);
  }
}

// Attacks on what the signature covers: nonce forms, line breaks smuggled into signed headers,
// and a challenge signature offered as a request signature and the other way round.
TEST_F(Podpisy, AtakiNaPodpisanyTekstSaOdrzucane) {
  // 15 and 129 lie one step outside the accepted lengths of 16 to 128. The other rows have sixteen
  // letters plus one foreign character, so their length is fine and the character alone is at
  // fault.
  const std::pair<const char*, std::string> nonce[] = {
      {"15 znaków", std::string(15, 'a')},
      {"129 znaków", std::string(129, 'a')},
      {"plus", "AbCdEfGhIjKlMnOp+"},
      {"ukośnik", "AbCdEfGhIjKlMnOp/"},
      {"dopełnienie", "AbCdEfGhIjKlMnOp="},
      {"spacja", "AbCdEfGh IjKlMnOp"},
      {"litera spoza ASCII", "AbCdEfGhIjKlMnOpż"},
  };
  for (const auto& [nazwa, n] : nonce) {
    SCOPED_TRACE(nazwa);
    // The signature is made over the bad nonce itself, so it matches what is sent and the 400
    // comes from the nonce's form.
    const auto p = podpisz_zadanie(u, "GET", "/api/rozmowy", "", {}, n);
    const auto odp = wyslij_http(*rdzen, "GET", "/api/rozmowy", "", naglowki_podpisu(u, p));
    EXPECT_EQ(odp.status, 400u) << odp.cialo;
    EXPECT_EQ(odp.json()["code"], "E_BAD_REQUEST");
  }
  // Both ends of the length range are accepted. One repeated letter is enough, as the rule
  // concerns form, and the differing lengths keep the two from being replays of each other.
  for (const std::size_t dlugosc : {16u, 128u}) {
    const auto p = podpisz_zadanie(u, "GET", "/api/rozmowy", "", {}, std::string(dlugosc, 'Z'));
    EXPECT_EQ(wyslij_http(*rdzen, "GET", "/api/rozmowy", "", naglowki_podpisu(u, p)).status, 200u)
        << dlugosc;
  }

  // A signed header carrying CR or LF, correctly signed over what it carries, never gets in:
  // the line breaks would let one signed text stand for another.
  const std::string poprawny_nonce = nowy_nonce();
  const std::string znacznik = std::to_string(teraz());
  struct Wstrzykniecie {
    const char* naglowek;
    std::string wartosc;
  };
  const Wstrzykniecie wstrzykniecia[] = {
      {"X-Axo-Nonce", poprawny_nonce + "\nGET"},
      {"X-Axo-Nonce", poprawny_nonce + "\r\nX-Axo-Nonce: " + nowy_nonce()},
      {"X-Axo-Device", u.id + "\n"},
      {"X-Axo-Device", u.id + "\r"},
      {"X-Axo-Timestamp", znacznik + "\n"},
  };
  for (const auto& w : wstrzykniecia) {
    SCOPED_TRACE(std::string(w.naglowek) + " " + w.wartosc);
    // Starts from three well-formed values; the row then replaces one of them, leaving a single
    // bad header.
    std::map<std::string, std::string> naglowki = {
        {"X-Axo-Timestamp", znacznik}, {"X-Axo-Nonce", poprawny_nonce}, {"X-Axo-Device", u.id}};
    naglowki[w.naglowek] = w.wartosc;
    // Signs the value with its line break included, so a mismatch between header and signed text
    // cannot be what refuses it.
    const std::string podpis =
        u.podpisz(tekst_zadania("GET", "/api/rozmowy", "", naglowki["X-Axo-Timestamp"],
                                naglowki["X-Axo-Nonce"], naglowki["X-Axo-Device"]));
    // Assembled by hand and sent raw, so that CR and LF reach the server unchanged. The check
    // accepts any 4xx status and does not fix which rule refuses the request.
    std::string zadanie = "GET /api/rozmowy HTTP/1.1\r\nHost: x\r\nX-Axo-Signature: " + podpis;
    for (const auto& [nazwa, wartosc] : naglowki) zadanie += "\r\n" + nazwa + ": " + wartosc;
    const std::string odp = wyslij_surowe(*rdzen, zadanie + "\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(odp.starts_with("HTTP/1.1 4")) << odp.substr(0, 200);
  }

  // The challenge signature for a nonce, offered as the signature of a request with that nonce.
  KlientWs ws(*rdzen);
  // The challenge text has its own prefix and holds just the nonce and the id, with no method,
  // target or body. The same key and nonce thus sign a different text than for a request.
  const std::string podpis_wyzwania =
      u.podpisz("KELVRA-AXO-WS-V1\n" + ws.nonce_wyzwania + "\n" + u.id);
  const Podpis jako_zadanie{std::to_string(teraz()), ws.nonce_wyzwania, podpis_wyzwania};
  auto odp = wyslij_http(*rdzen, "GET", "/api/rozmowy", "", naglowki_podpisu(u, jako_zadanie));
  // 401 and not 400: timestamp and nonce are well formed, and what fails is the signature.
  EXPECT_EQ(odp.status, 401u) << odp.cialo;
  EXPECT_EQ(odp.json()["code"], "E_UNAUTHORIZED");

  // A request signature offered as the answer to the challenge.
  const auto zadanie = podpisz_zadanie(u, "GET", "/api/rozmowy", "", {}, ws.nonce_wyzwania);
  // The message is shaped like a proper answer and its signature even uses the challenge's nonce,
  // but it was made over a request text.
  ws.wyslij({{"type", "auth.response"},
             {"id", "test"},
             {"sessionId", "system"},
             {"status", "ok"},
             {"timestamp", "2026-01-01T00:00:00.000Z"},
             {"payload", {{"deviceId", u.id}, {"signature", zadanie.podpis}}}});
  EXPECT_FALSE(ws.odbierz_typ("stream.ready"));
  // Close codes from 4000 to 4999 are left to applications by the WebSocket standard. The server
  // must end the connection, not merely withhold stream.ready.
  EXPECT_EQ(ws.kod_zamkniecia(), 4401);
}

}  // namespace
}  // namespace axo::rdzen::testy
