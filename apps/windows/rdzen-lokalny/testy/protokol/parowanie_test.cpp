// Pairing: one-time codes, proof of possession of the key, expiry, the wrong-code limit, and
// the device list.

#include <gtest/gtest.h>

#include <regex>

#include "baza.hpp"
#include "klient.hpp"

namespace axo::rdzen::testy {
namespace {

// Drives device pairing over HTTP against a core process working on a temporary data directory. A
// code comes from a command or straight from the database, the device signs the registration with
// its own key, and the status and JSON fields of the answer are checked. The process and the
// pairing helpers meet in that directory, so a code made outside the process is known to it. gtest
// builds a new fixture object for each test, which keeps codes and wrong-code counts from leaking
// between tests. The last test does without the fixture, because its code must exist before the
// process starts.
class Parowanie : public ::testing::Test {
 protected:
  KatalogTymczasowy katalog;
  // Must stay below katalog: members are initialised in declaration order and this one reads the
  // path. Destruction runs the other way, so the process object goes before the directory it works
  // in.
  ProcesRdzenia rdzen{katalog.sciezka()};
};

TEST_F(Parowanie, KodNormalizowanyJednorazowyZPoziomem) {
  const std::string kod = nowy_kod(katalog.sciezka(), "browser");
  // An ASSERT, because the splitting below relies on the length: substr(4) throws on a string
  // shorter than four characters.
  ASSERT_TRUE(std::regex_match(kod, std::regex("[A-Z0-9]{10}"))) << kod;
  // Typed in lower case, with a dash and blanks.
  std::string wpisany = " " + kod.substr(0, 4) + "-" + kod.substr(4) + " ";
  // A code ABCD123456 is sent as " abcd-123456 ". The cast to unsigned char is needed because
  // tolower has undefined behaviour for negative char values.
  for (auto& z : wpisany) z = static_cast<char>(std::tolower(static_cast<unsigned char>(z)));
  Urzadzenie u;
  auto odp = zarejestruj(rdzen, u, wpisany);
  ASSERT_EQ(odp.status, 201u) << odp.cialo;
  const std::string id = odp.json()["deviceId"];
  EXPECT_TRUE(std::regex_match(id, std::regex("[A-Za-z0-9-]{1,64}"))) << id;
  EXPECT_EQ(odp.json()["level"], "browser");

  // A second device sends the same code in its printed spelling. The refusal shows that the
  // lower-case, dashed form used up this very code.
  Urzadzenie drugie;
  odp = zarejestruj(rdzen, drugie, kod);
  EXPECT_EQ(odp.status, 400u);
  EXPECT_EQ(odp.json()["code"], "E_PAIRING_CODE_INVALID");
}

TEST_F(Parowanie, PodpisMusiPasowacDoKluczaZTresci) {
  const std::string kod = nowy_kod(katalog.sciezka());
  Urzadzenie wlasciciel;
  Urzadzenie obcy;
  const std::string cel = "/api/urzadzenia/rejestracja";
  // The body is dumped once and kept, since the signature covers its exact text and the same bytes
  // must be sent. It names wlasciciel's key, while obcy signs below.
  const std::string cialo = nlohmann::json{{"pairingCode", kod},
                                           {"deviceName", "Obcy"},
                                           {"deviceType", "windows"},
                                           {"publicKey", wlasciciel.klucz_publiczny()}}
                                .dump();
  // Timestamp and nonce go both into the headers and into the signed text, so they are made once.
  // The last argument of tekst_zadania is "register" here, where requests from paired devices pass
  // the device id; an unregistered device has none.
  const std::string znacznik = std::to_string(teraz());
  const std::string nonce = nowy_nonce();
  // Signed by a key other than the one registered.
  const auto odp =
      wyslij_http(rdzen, "POST", cel, cialo,
                  {{"X-Axo-Timestamp", znacznik},
                   {"X-Axo-Nonce", nonce},
                   {"X-Axo-Signature",
                    obcy.podpisz(tekst_zadania("POST", cel, cialo, znacznik, nonce, "register"))}});
  EXPECT_EQ(odp.status, 401u);
  EXPECT_EQ(odp.json()["code"], "E_UNAUTHORIZED");
  // The code was not spent by the refused attempt.
  EXPECT_EQ(zarejestruj(rdzen, wlasciciel, kod).status, 201u);
}

TEST_F(Parowanie, KodPrzeterminowany) {
  {
    // A code made eleven minutes ago, as `paruj` would have stored it then.
    Baza baza(katalog.sciezka() / "rdzen.sqlite");
    // Creation 660 s ago and expiry 60 s ago describe a ten-minute code that ran out a minute ago.
    // Writing the row directly spares the test the wait.
    baza.wykonaj(
        "INSERT INTO kody_parowania (kod, poziom, utworzono, wygasa) VALUES (?, 'full', ?, ?)",
        {std::string("STARY12345"), teraz() - 660, teraz() - 60});
  }
  Urzadzenie u;
  const auto odp = zarejestruj(rdzen, u, "STARY12345");
  EXPECT_EQ(odp.status, 400u);
  // Expiry has its own code, apart from E_PAIRING_CODE_INVALID for spent or unknown ones, although
  // both come with status 400.
  EXPECT_EQ(odp.json()["code"], "E_PAIRING_CODE_EXPIRED");
}

TEST_F(Parowanie, ZbytWieleBlednychKodow) {
  Urzadzenie u;
  // Sends ZLYKOD0000 to ZLYKOD0004, which have the ten-character shape of a real code. All five
  // still get the ordinary answer; the limit shows on the sixth attempt.
  for (int i = 0; i < 5; ++i) {
    const auto odp = zarejestruj(rdzen, u, "ZLYKOD000" + std::to_string(i));
    ASSERT_EQ(odp.json()["code"], "E_PAIRING_CODE_INVALID") << i;
  }
  // Even the right code waits now.
  const auto odp = zarejestruj(rdzen, u, nowy_kod(katalog.sciezka()));
  EXPECT_EQ(odp.status, 429u);
  EXPECT_EQ(odp.json()["code"], "E_RATE_LIMITED");
}

TEST_F(Parowanie, ZleTresciRejestracji) {
  const std::string kod = nowy_kod(katalog.sciezka());
  Urzadzenie u;
  // Each body breaks one thing: no key, text that is not a key, a number as the code, a blank
  // name. All are signed correctly, so the refusal concerns the content.
  const std::vector<nlohmann::json> tresci = {
      {{"pairingCode", kod}, {"deviceName", "A"}, {"deviceType", "windows"}},
      {{"pairingCode", kod},
       {"deviceName", "A"},
       {"deviceType", "windows"},
       {"publicKey", "to nie klucz"}},
      {{"pairingCode", 12},
       {"deviceName", "A"},
       {"deviceType", "windows"},
       {"publicKey", u.klucz_publiczny()}},
      {{"pairingCode", kod},
       {"deviceName", "   "},
       {"deviceType", "windows"},
       {"publicKey", u.klucz_publiczny()}},
  };
  const std::string cel = "/api/urzadzenia/rejestracja";
  for (const auto& tresc : tresci) {
    SCOPED_TRACE(tresc.dump());
    const std::string cialo = tresc.dump();
    const std::string znacznik = std::to_string(teraz());
    const std::string nonce = nowy_nonce();
    const auto odp =
        wyslij_http(rdzen, "POST", cel, cialo,
                    {{"X-Axo-Timestamp", znacznik},
                     {"X-Axo-Nonce", nonce},
                     {"X-Axo-Signature",
                      u.podpisz(tekst_zadania("POST", cel, cialo, znacznik, nonce, "register"))}});
    EXPECT_EQ(odp.status, 400u) << odp.cialo;
    EXPECT_EQ(odp.json()["code"], "E_BAD_REQUEST");
  }
  // Unauthenticated and deeply nested: refused, and the server lives on.
  const auto zagniezdzone =
      wyslij_http(rdzen, "POST", cel, std::string(500000, '[') + std::string(500000, ']'), {});
  EXPECT_EQ(zagniezdzone.status, 400u);
  // The four bad bodies and the nested one make five refusals, as many as the wrong-code test
  // needs to reach its limit. A 201 here means they neither count as wrong codes nor spend the
  // code.
  EXPECT_EQ(zarejestruj(rdzen, u, kod).status, 201u);
}

TEST_F(Parowanie, ListaUrzadzenIOdwolanie) {
  const Urzadzenie a = sparowane(rdzen, katalog.sciezka());
  const Urzadzenie b = sparowane(rdzen, katalog.sciezka(), "browser");
  // The device is revoked by a separate command while the server runs, so the server has to notice
  // a change it did not make.
  ASSERT_EQ(uruchom_polecenie({"odwolaj", b.id, "--dane", katalog.sciezka().string()}).kod, 0);
  const auto odp = podpisane(rdzen, a, "GET", "/api/urzadzenia");
  ASSERT_EQ(odp.status, 200u);
  const auto elementy = odp.json()["items"];
  // A revoked device stays in the list, marked with revokedAt, so both entries are expected.
  ASSERT_EQ(elementy.size(), 2u);
  for (const auto& e : elementy) {
    EXPECT_EQ(e["name"], "Komputer testowy");
    EXPECT_EQ(e["deviceType"], "windows");
    EXPECT_TRUE(e["createdAt"].is_string());
    // lastSeen is checked for a, which signed this very request. For a device in use the revokedAt
    // key must be absent, not null.
    if (e["deviceId"] == a.id) {
      EXPECT_EQ(e["level"], "full");
      EXPECT_FALSE(e.contains("revokedAt"));
      EXPECT_TRUE(e["lastSeen"].is_string());
    } else {
      EXPECT_EQ(e["deviceId"], b.id);
      EXPECT_EQ(e["level"], "browser");
      EXPECT_TRUE(e["revokedAt"].is_string());
    }
  }
}

TEST(ParowanieBezSerwera, KodZBazyDzialaPoStarcie) {
  KatalogTymczasowy katalog;
  // No server yet: `paruj` writes the code to the database itself.
  const auto wynik = uruchom_polecenie({"paruj", "--dane", katalog.sciezka().string()});
  ASSERT_EQ(wynik.kod, 0);
  // The code is the first line of the output. Without a newline find returns npos and substr takes
  // the whole text.
  const std::string kod = wynik.wyjscie.substr(0, wynik.wyjscie.find('\n'));
  ProcesRdzenia rdzen(katalog.sciezka());
  Urzadzenie u;
  const auto odp = zarejestruj(rdzen, u, kod);
  EXPECT_EQ(odp.status, 201u) << odp.cialo;
  // No level was given to the command, so this fixes "full" as the default.
  EXPECT_EQ(odp.json()["level"], "full");
}

}  // namespace
}  // namespace axo::rdzen::testy
