// The data routes through a running server, as a paired client meets them: signatures, access
// levels and JSON bodies as sent over HTTP.

#include <gtest/gtest.h>

#include "../protokol/klient.hpp"

// The protocol suite's client is built into that suite's executable; this one compiles it too.
#include "../protokol/klient.cpp"

namespace axo::rdzen::testy {
namespace {

using nlohmann::json;

// Every test gets its own server process on its own directory, so nothing one test changes is seen
// by another.
class PrzezSerwerTest : public ::testing::Test {
 protected:
  KatalogTymczasowy katalog;
  // Declared after katalog because it needs the path. Members are destroyed in reverse order, so
  // the process object goes before the directory it works in.
  ProcesRdzenia rdzen{katalog.sciezka()};
};

TEST_F(PrzezSerwerTest, PrzegladarkaNieZmieniaDostepowAniAutonomii) {
  // Both devices are paired with the same server and differ only in access level, so a difference
  // in the answers comes from the level.
  const auto przegladarka = sparowane(rdzen, katalog.sciezka(), "browser");
  const auto komputer = sparowane(rdzen, katalog.sciezka(), "full");
  struct Przypadek {
    const char* metoda;
    const char* cel;
    const char* cialo;
  };
  // Reading the access list is closed to the browser too, not just changing it. The bodies are
  // kept simple because the level alone should decide the answer.
  const Przypadek zabronione[] = {
      {"GET", "/api/dostepy", ""},
      {"POST", "/api/dostepy", R"({"kind":"session_password","name":"x","secret":{}})"},
      {"DELETE", "/api/dostepy/dst-laptop", ""},
      {"POST", "/api/dostepy/dst-laptop/sprawdz", "{}"},
      {"PUT", "/api/autonomia/praca", R"({"level":2})"},
  };
  for (const auto& p : zabronione) {
    const auto odp = podpisane(rdzen, przegladarka, p.metoda, p.cel, p.cialo);
    EXPECT_EQ(odp.status, 403u) << p.metoda << " " << p.cel;
    EXPECT_EQ(odp.json()["code"], "E_FORBIDDEN") << p.metoda << " " << p.cel;
  }
  // The browser may still look at autonomy. The full device then makes the very change that was
  // refused above, which shows that the request itself was valid.
  EXPECT_EQ(podpisane(rdzen, przegladarka, "GET", "/api/autonomia").status, 200u);
  EXPECT_EQ(podpisane(rdzen, komputer, "PUT", "/api/autonomia/praca", R"({"level":2})").status,
            200u);
  EXPECT_EQ(podpisane(rdzen, komputer, "GET", "/api/dostepy").status, 200u);
}

TEST_F(PrzezSerwerTest, PotwierdzenieDostepuNiezalezneOdKolejnosciPolWCiele) {
  const auto komputer = sparowane(rdzen, katalog.sciezka(), "full");
  // The text a client signs for these three members, written out by hand.
  const std::string kanoniczny =
      R"({"kind":"session_password","name":"Sesja testowa","secret":{"password":"p a s"}})";
  // Builds a request body with its members in a different order and spacing than the signed text.
  // The signature always covers the hash of the fixed canonical text, so passing another haslo
  // gives a body that no longer matches what was signed.
  const auto cialo = [&](const std::string& haslo, const Urzadzenie& podpisujacy) {
    // Taken once, because the same moment goes into both the signed text and signedAt; two
    // readings could differ and break the signature.
    const auto chwila = teraz();
    const auto podpis =
        podpisujacy.podpisz("KELVRA-AXO-CONFIRM-V1\n" + komputer.id + "\naccess.add\n" +
                            sha256_hex(kanoniczny) + "\n" + std::to_string(chwila));
    return "{ \"secret\": {\"password\": \"" + haslo +
           "\"}, \"name\": \"Sesja testowa\", \"kind\": \"session_password\", "
           "\"confirmation\": {\"method\": \"device_password\", \"signedAt\": " +
           std::to_string(chwila) + ", \"signature\": \"" + podpis + "\"} }";
  };
  // A key pair that was never paired with this server.
  Urzadzenie obcy;
  // Two ways to fail: the right key with an altered password ("p a s!" against the signed "p a
  // s"), and the right password signed by a foreign key. In both the request itself is signed by
  // the paired device, so only the confirmation can be at fault.
  for (const auto& [haslo, klucz] : {std::pair{"p a s!", &komputer},
                                     std::pair{"p a s", static_cast<const Urzadzenie*>(&obcy)}}) {
    const auto odrzucone = podpisane(rdzen, komputer, "POST", "/api/dostepy", cialo(haslo, *klucz));
    EXPECT_EQ(odrzucone.status, 403u) << haslo;
    EXPECT_EQ(odrzucone.json()["code"], "E_CONFIRMATION_REQUIRED") << haslo;
  }
  // Same reordered body, now with a matching password and key. Acceptance shows that the server
  // rebuilds the canonical text and does not hash the body as received.
  const auto przyjete =
      podpisane(rdzen, komputer, "POST", "/api/dostepy", cialo("p a s", komputer));
  ASSERT_EQ(przyjete.status, 201u) << przyjete.cialo;
  EXPECT_EQ(przyjete.json()["name"], "Sesja testowa");
  // Adding the same access again is a conflict even with a valid confirmation.
  const auto drugie = podpisane(rdzen, komputer, "POST", "/api/dostepy", cialo("p a s", komputer));
  EXPECT_EQ(drugie.json()["code"], "E_CONFLICT");
  // The list is searched as raw text, so the password would be found under any field name.
  EXPECT_EQ(podpisane(rdzen, komputer, "GET", "/api/dostepy").cialo.find("p a s"),
            std::string::npos);
}

TEST_F(PrzezSerwerTest, CofniecieUsunieciaWpisuPamieci) {
  const auto komputer = sparowane(rdzen, katalog.sciezka(), "full");
  const auto usuniecie = podpisane(rdzen, komputer, "DELETE", "/api/pamiec/mem-kawa");
  ASSERT_EQ(usuniecie.status, 200u) << usuniecie.cialo;
  const auto id = usuniecie.json()["undoAuditId"].get<std::int64_t>();
  // A lambda because the same search runs before and after the undo. The query is percent-encoded,
  // as it has to be in a URL.
  const auto szukaj = [&] {
    return podpisane(rdzen, komputer, "GET", "/api/pamiec/szukaj?q=kawa%20z%20mlekiem&limit=30")
        .json()["items"];
  };
  // Searching the dumped list for the id covers every result, not just the best one.
  EXPECT_EQ(szukaj().dump().find("mem-kawa"), std::string::npos);
  const auto cofniecie =
      podpisane(rdzen, komputer, "POST", "/api/audyt/" + std::to_string(id) + "/cofnij", "{}");
  ASSERT_EQ(cofniecie.status, 200u) << cofniecie.cialo;
  // Asserted first, since reading element 0 of an empty result would be invalid.
  ASSERT_FALSE(szukaj().empty());
  EXPECT_EQ(szukaj()[0]["id"], "mem-kawa");
  const auto dziennik = podpisane(rdzen, komputer, "GET", "/api/audyt?limit=1").json()["items"];
  EXPECT_EQ(dziennik[0]["action"], "audit.undo");
  // The actor is the id of the device that signed the request, so the identity must travel from
  // the signature check to the log.
  EXPECT_EQ(dziennik[0]["actor"], "device:" + komputer.id);
}

TEST_F(PrzezSerwerTest, ManifestWydanBezPodpisu) {
  // No headers are given, so this goes out unsigned; the manifest and the file it names must both
  // be reachable that way.
  const auto manifest = wyslij_http(rdzen, "GET", "/releases/latest.json", "", {});
  ASSERT_EQ(manifest.status, 200u);
  const std::string plik = manifest.json()["pliki"][0]["plik"];
  EXPECT_EQ(wyslij_http(rdzen, "GET", "/releases/" + plik, "", {}).status, 200u);
  // The name climbs out of the releases directory with an encoded slash. The expected answer is
  // 400, a refused name, and not the 404 of a missing file.
  EXPECT_EQ(wyslij_http(rdzen, "GET", "/releases/..%2Frdzen.sqlite", "", {}).status, 400u);
}

}  // namespace
}  // namespace axo::rdzen::testy
