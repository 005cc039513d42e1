/*
 * Tests the stored-credential routes: adding one with a signed confirmation, listing, checking and
 * revoking it, and which routes demand full access. The fixture builds request bodies and signs
 * them as a client would, and the tests send them through the route helpers and compare error
 * codes, where an empty code means success. Times are fixed around kTeraz, so the limits of the
 * confirmation window can be tested to the second.
 */
#include <sodium.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "dane/kanoniczny_json.hpp"
#include "srodowisko.hpp"

namespace axo::rdzen::testy {
namespace {

using nlohmann::json;

std::string sha256_hex(const std::string& tekst) {
  unsigned char skrot[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(skrot, reinterpret_cast<const unsigned char*>(tekst.data()), tekst.size());
  char hex[sizeof skrot * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, skrot, sizeof skrot);
  return hex;
}

// Adds a builder for signed session_password bodies. Its last argument puts a different password
// under the signature than the one sent, to imitate a body changed after signing.
class DostepyTest : public DaneTest {
 protected:
  // The body a client sends, with the confirmation made as the client makes it.
  json nowy_dostep(const std::string& nazwa, const std::string& haslo,
                   const KluczUrzadzenia& podpisujacy, std::int64_t podpisano,
                   const std::string& podpisane_haslo = "") {
    const json tresc = {
        {"kind", "session_password"}, {"name", nazwa}, {"secret", {{"password", haslo}}}};
    json do_podpisu = tresc;
    if (!podpisane_haslo.empty()) do_podpisu["secret"]["password"] = podpisane_haslo;
    // The signed text has five lines with no newline after the last: a fixed label, device id,
    // action, body hash and time. The hash is taken over canonical JSON, so key order and spacing
    // cannot change it.
    const std::string tekst = "KELVRA-AXO-CONFIRM-V1\nkomputer-1\naccess.add\n" +
                              sha256_hex(kanoniczny_json(do_podpisu)) + "\n" +
                              std::to_string(podpisano);
    json cialo = tresc;
    // Added after hashing, so the signature covers the body without its confirmation.
    cialo["confirmation"] = {{"method", "device_password"},
                             {"signedAt", podpisano},
                             {"signature", podpisujacy.podpisz(tekst)}};
    return cialo;
  }
};

TEST_F(DostepyTest, PotwierdzeniePrzyjeteTylkoGdyPodpisPasuje) {
  KluczUrzadzenia obcy;
  struct Przypadek {
    const char* opis;
    json cialo;
    const char* kod;
  };
  // The window includes its edge: 300 seconds old is accepted, while 301 seconds in either
  // direction is refused. The last two cases carry no confirmation yet expect E_BAD_REQUEST, which
  // fixes the order of checks: the shape of the body comes first.
  const Przypadek przypadki[] = {
      {"poprawne", nowy_dostep("Próba A", " tajne ", klucz, kTeraz), ""},
      {"na granicy okna", nowy_dostep("Próba B", "x", klucz, kTeraz - 300), ""},
      {"obcy klucz", nowy_dostep("Próba C", "x", obcy, kTeraz), "E_CONFIRMATION_REQUIRED"},
      {"zmienione hasło", nowy_dostep("Próba D", "inne", klucz, kTeraz, "podpisane"),
       "E_CONFIRMATION_REQUIRED"},
      {"przeterminowane", nowy_dostep("Próba E", "x", klucz, kTeraz - 301),
       "E_CONFIRMATION_REQUIRED"},
      {"z przyszłości", nowy_dostep("Próba F", "x", klucz, kTeraz + 301),
       "E_CONFIRMATION_REQUIRED"},
      {"bez potwierdzenia",
       json{{"kind", "session_password"}, {"name", "Próba G"}, {"secret", {{"password", "x"}}}},
       "E_CONFIRMATION_REQUIRED"},
      {"zły typ hasła",
       json{{"kind", "session_password"}, {"name", "Próba H"}, {"secret", {{"password", 5}}}},
       "E_BAD_REQUEST"},
      {"nieznany rodzaj", json{{"kind", "ftp"}, {"name", "Próba I"}, {"secret", json::object()}},
       "E_BAD_REQUEST"},
  };
  for (const auto& p : przypadki) {
    EXPECT_EQ(kod_bledu("POST", "/api/dostepy", {}, {}, p.cialo), p.kod) << p.opis;
  }
  // A confirmation made for one credential, carried by another.
  json cudzy = nowy_dostep("Próba J", "x", klucz, kTeraz);
  // Both bodies have the same password, key and time and differ in name alone, so this fails
  // unless the name is covered by the signature.
  cudzy["confirmation"] = nowy_dostep("Próba K", "x", klucz, kTeraz)["confirmation"];
  EXPECT_EQ(kod_bledu("POST", "/api/dostepy", {}, {}, cudzy), "E_CONFIRMATION_REQUIRED");
  // Only the two accepted ones were stored.
  const auto lista = wywolaj("GET", "/api/dostepy").cialo["items"];
  int nowe = 0;
  // The prefix filter leaves out entries that other setup may have added; each match adds 1.
  for (const auto& d : lista) nowe += d["name"].get<std::string>().starts_with("Próba ");
  EXPECT_EQ(nowe, 2);
}

TEST_F(DostepyTest, PotwierdzenieOdwolanegoUrzadzeniaOdrzucone) {
  // The key and signature stay valid here, so the refusal can come only from the revocation mark.
  baza->wykonaj("UPDATE urzadzenia SET odwolano = ? WHERE id = 'komputer-1'", {kTeraz});
  EXPECT_EQ(kod_bledu("POST", "/api/dostepy", {}, {}, nowy_dostep("Sesja", "x", klucz, kTeraz)),
            "E_CONFIRMATION_REQUIRED");
}

TEST_F(DostepyTest, SekretZaszyfrowanyNigdyNieZwracanyNazwaUnikalnaWsrodAktywnych) {
  const std::string haslo = "Bardzo-Tajne-Haslo-123";
  const auto dodany =
      wywolaj("POST", "/api/dostepy", {}, {}, nowy_dostep("Praca", haslo, klucz, kTeraz));
  EXPECT_EQ(dodany.status, 201);
  const std::string id = dodany.cialo["id"];
  EXPECT_EQ(dodany.cialo["name"], "Praca");
  EXPECT_TRUE(publikacje.bylo("access.changed"));

  // This body has its own valid confirmation, so the name already in use is what gets it refused.
  EXPECT_EQ(kod_bledu("POST", "/api/dostepy", {}, {}, nowy_dostep("Praca", "x", klucz, kTeraz)),
            "E_CONFLICT");

  // Neither the answers nor the database file hold the secret in the clear.
  const auto lista = wywolaj("GET", "/api/dostepy").cialo.dump();
  EXPECT_EQ(lista.find(haslo), std::string::npos);
  // Moves pages from the write-ahead log into the main file, so the search below covers the stored
  // row wherever SQLite keeps it.
  baza->wykonaj_skrypt("PRAGMA wal_checkpoint(FULL)");
  for (const auto* plik : {"rdzen.db", "rdzen.db-wal"}) {
    std::ifstream wejscie(katalog / plik, std::ios::binary);
    const std::string zawartosc(std::istreambuf_iterator<char>(wejscie), {});
    EXPECT_EQ(zawartosc.find(haslo), std::string::npos) << plik;
  }
  struct stat opis {};
  ASSERT_EQ(stat((katalog / "klucz-dostepow").c_str(), &opis), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner and
  // nothing for others.
  EXPECT_EQ(opis.st_mode & 0777, 0600u);

  const auto sprawdzenie = wywolaj("POST", "/api/dostepy/{}/sprawdz", {id});
  EXPECT_EQ(sprawdzenie.cialo, (json{{"ok", true}, {"mode", "stored"}}));

  // Revoking frees the name, and a revoked credential can neither be checked nor revoked again.
  EXPECT_EQ(wywolaj("DELETE", "/api/dostepy/{}", {id}).cialo["state"], "revoked");
  EXPECT_EQ(kod_bledu("POST", "/api/dostepy/{}/sprawdz", {id}), "E_CREDENTIAL_REVOKED");
  EXPECT_EQ(kod_bledu("DELETE", "/api/dostepy/{}", {id}), "E_CREDENTIAL_REVOKED");
  EXPECT_EQ(kod_bledu("DELETE", "/api/dostepy/{}", {"dst-nie-ma"}), "E_NOT_FOUND");
  EXPECT_EQ(kod_bledu("POST", "/api/dostepy", {}, {}, nowy_dostep("Praca", "y", klucz, kTeraz)),
            "");
}

TEST_F(DostepyTest, KluczZInnejInstalacjiNieOdczytaSekretu) {
  const std::string id =
      wywolaj("POST", "/api/dostepy", {}, {}, nowy_dostep("Sesja", "x", klucz, kTeraz)).cialo["id"];
  // A new key file (and a fresh start of the routes) cannot open what the old key sealed.
  trasy.clear();
  std::filesystem::remove(katalog / "klucz-dostepow");
  zarejestruj_trasy_danych(trasy, *baza, publikacje, katalog);
  EXPECT_EQ(kod_bledu("POST", "/api/dostepy/{}/sprawdz", {id}), "E_CREDENTIAL_KEY_UNAVAILABLE");
}

TEST_F(DostepyTest, TylkoPelnyDostepDlaDostepowIZmianAutonomii) {
  for (const auto& t : trasy) {
    // Equality is checked both ways over the whole route list: a route that lacks the flag fails,
    // and so does one that has it unexpectedly. A new route that needs full access elsewhere must
    // be added to this condition.
    const bool wymaga = t.wzorzec.starts_with("/api/dostepy") ||
                        (t.wzorzec == "/api/autonomia/{}" && t.metoda == "PUT");
    EXPECT_EQ(t.tylko_pelny_dostep, wymaga) << t.metoda << " " << t.wzorzec;
    EXPECT_EQ(t.bez_podpisu, t.wzorzec.starts_with("/releases/")) << t.metoda << " " << t.wzorzec;
  }
}

TEST_F(DostepyTest, ZakresBezSekretuWedlugRodzaju) {
  // The host is sent with spaces around it and signed that way, while the scope below shows it
  // trimmed. The signature is therefore checked against the body as sent.
  json cialo = {
      {"kind", "computer_tunnel"},
      {"name", "Laptop"},
      {"secret",
       {{"host", " 10.0.0.5 "}, {"user", "ola"}, {"port", 2222}, {"privateKey", "KLUCZ"}}}};
  // Built by hand because the fixture's builder makes session_password bodies only.
  const std::string tekst = "KELVRA-AXO-CONFIRM-V1\nkomputer-1\naccess.add\n" +
                            sha256_hex(kanoniczny_json(cialo)) + "\n" + std::to_string(kTeraz);
  cialo["confirmation"] = {
      {"method", "device_password"}, {"signedAt", kTeraz}, {"signature", klucz.podpisz(tekst)}};
  const std::string id = wywolaj("POST", "/api/dostepy", {}, {}, cialo).cialo["id"];
  for (const auto& d : pozycje("GET", "/api/dostepy")) {
    if (d["id"] != id) continue;
    // The scope shows how to reach the computer and that a key is used, but not the key itself. An
    // exact comparison also fails if an extra field slips in.
    EXPECT_EQ(d["scope"],
              (json{{"user", "ola"}, {"host", "10.0.0.5"}, {"port", 2222}, {"auth", "key"}}));
    EXPECT_EQ(d["state"], "active");
    EXPECT_TRUE(d["lastUsedAt"].is_null());
  }
  // Both a key and a password, or a port out of range, are refused before any signature check.
  for (const json& sekret :
       {json{{"host", "h"}, {"user", "u"}, {"privateKey", "k"}, {"password", "p"}},
        json{{"host", "h"}, {"user", "u"}, {"port", 70000}, {"password", "p"}}}) {
    EXPECT_EQ(kod_bledu("POST", "/api/dostepy", {}, {},
                        {{"kind", "computer_tunnel"}, {"name", "Inny"}, {"secret", sekret}}),
              "E_BAD_REQUEST");
  }
}

}  // namespace
}  // namespace axo::rdzen::testy
