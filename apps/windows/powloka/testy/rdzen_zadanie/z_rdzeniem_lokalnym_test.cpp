// The signed core request against the real local core: the device registers with a pairing code
// (signed with the "register" marker through podpisz_tekst), then the shell's own requests must
// pass the core's signature, nonce and timestamp checks.

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "klucz/czas.hpp"
#include "klucz/kryptografia.hpp"
#include "klucz/magazyn_pamieci.hpp"
#include "klucz/polecenia_tozsamosci.hpp"
#include "klucz/teksty_protokolu.hpp"
#include "lib/rdzen_zadanie.hpp"

namespace axo {
namespace {

namespace fs = std::filesystem;

// Runs the built local core as a child process, pairs a device with it and sends signed requests
// through rdzen_zadanie, so both sides must agree on the signed text. The steps depend on each
// other: the core's first output line gives its address, a second run on the same data directory
// gives the pairing code, and registration returns the device id that rdzen_zadanie needs from the
// saved identity. Registration itself uses libcurl directly, because no device id exists yet. The
// test is skipped when the core is not built.
const fs::path kRdzen = fs::path(AXO_KATALOG_BUDOWY) / "apps/windows/rdzen-lokalny/rdzen-lokalny";

// The child's standard output goes into a pipe, and the destructor ends and reaps it, so the core
// lives as long as the object that started it.
class Potomek {
 public:
  explicit Potomek(const std::vector<std::string>& argumenty) {
    int wy[2];
    if (pipe(wy) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(wy[1], 1);
      close(wy[0]);
      std::vector<char*> argv;
      for (const auto& a : argumenty) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only when execv fails. _exit leaves without running the handlers or flushing the
      // buffers the child inherited from the test program.
      _exit(127);
    }
    // Without this the parent would hold a write end itself, and reading would not end when the
    // child exits.
    close(wy[1]);
    wyjscie_ = wy[0];
  }
  Potomek(const Potomek&) = delete;
  Potomek& operator=(const Potomek&) = delete;
  ~Potomek() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    close(wyjscie_);
  }
  // Reads byte by byte so that nothing after the line feed is taken. It blocks until a line
  // arrives; a child that exits without output gives an empty string.
  std::string linia() {
    std::string tekst;
    char c;
    while (read(wyjscie_, &c, 1) == 1 && c != '\n') tekst.push_back(c);
    return tekst;
  }

 private:
  pid_t pid_ = -1;
  int wyjscie_ = -1;
};

// libcurl may call this several times for one response, so it appends. Returning any number other
// than the bytes given would abort the transfer.
size_t dopisz(char* dane, size_t rozmiar, size_t ile, void* cel) {
  static_cast<std::string*>(cel)->append(dane, rozmiar * ile);
  return rozmiar * ile;
}

// Registration as the interface performs it: the request text ends in "register" and the
// request carries no X-Axo-Device.
std::pair<long, std::string> zarejestruj(Stan& stan, const std::string& adres,
                                         const nlohmann::json& dane) {
  const std::string cel = "/api/urzadzenia/rejestracja";
  const std::string cialo = dane.dump();
  // The timestamp and the nonce are taken once and used both in the signed text and in the
  // headers; a fresh nonce for either would break the signature.
  const std::string znacznik = std::to_string(znacznik_czasu(stan));
  const std::string nonce = nowy_nonce();
  const std::string tekst = "KELVRA-AXO-V1\nPOST\n" + cel + "\n" + sha256_hex(cialo) + "\n" +
                            znacznik + "\n" + nonce + "\nregister";
  const std::string podpis = podpisz_tekst(stan, tekst).get<std::string>();

  CURL* c = curl_easy_init();
  curl_slist* naglowki = nullptr;
  for (const std::string& n :
       {"X-Axo-Timestamp: " + znacznik, "X-Axo-Nonce: " + nonce, "X-Axo-Signature: " + podpis,
        std::string("Content-Type: application/json")}) {
    // The list copies each string, so the temporaries may go, but the list itself must live until
    // the transfer is over.
    naglowki = curl_slist_append(naglowki, n.c_str());
  }
  std::string odpowiedz;
  const std::string url = adres + cel;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, naglowki);
  // This option makes the request a POST. libcurl keeps only the pointer, so `cialo` must outlive
  // curl_easy_perform.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, cialo.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, dopisz);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &odpowiedz);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
  const CURLcode kod = curl_easy_perform(c);
  // Stays 0 when no response came, which the range check in the test then refuses.
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(naglowki);
  curl_easy_cleanup(c);
  EXPECT_EQ(kod, CURLE_OK) << curl_easy_strerror(kod);
  return {status, odpowiedz};
}

TEST(RdzenLokalny, ZarejestrowaneUrzadzeniePrzechodziWeryfikacjePodpisow) {
  if (!fs::exists(kRdzen)) GTEST_SKIP() << "local core not built: " << kRdzen;
  // mkdtemp writes the final name over the X characters, so this has to be a writable array.
  char wzor[] = "/tmp/axo-rdzen-XXXXXX";
  const fs::path katalog = mkdtemp(wzor);

  // With port 0 the real port is known only from the address the core prints, which linia() waits
  // for.
  Potomek serwer({kRdzen.string(), "serwuj", "--adres", "127.0.0.1", "--port", "0", "--dane",
                  katalog.string()});
  const std::string adres = serwer.linia();
  ASSERT_TRUE(adres.starts_with("http://127.0.0.1:")) << adres;
  std::string kod;
  {
    // The block ends this second process as soon as its one line, the code, has been read.
    Potomek paruj({kRdzen.string(), "paruj", "--dane", katalog.string()});
    kod = paruj.linia();
  }
  ASSERT_FALSE(kod.empty());

  Stan stan;
  stan.magazyn = std::make_unique<MagazynPamieci>();
  stan.zgoda = std::make_unique<ZgodaAtrapa>();
  stan.ustawienia.wartosc.coreUrl = adres;
  const std::string publiczny = klucz_utworz(stan).get<std::string>();

  const auto [status, cialo] = zarejestruj(stan, adres,
                                           {{"pairingCode", kod},
                                            {"deviceName", "Test powłoki"},
                                            {"deviceType", "windows"},
                                            {"publicKey", publiczny}});
  ASSERT_TRUE(status >= 200 && status < 300) << status << " " << cialo;
  const auto rejestracja = nlohmann::json::parse(cialo);
  const std::string urzadzenie = rejestracja.at("deviceId").get<std::string>();
  // rdzen_zadanie refuses an unpaired device, so the id from the core must be saved before the
  // requests below.
  tozsamosc_zapisz(stan, urzadzenie, "Test powłoki", rejestracja.at("level").get<std::string>());

  // A signed GET with a query, and a lower-case "post" with a body, both accepted.
  const auto lista = rdzen_zadanie(stan, "GET", "/api/urzadzenia?limit=10", std::nullopt);
  EXPECT_EQ(lista["status"], 200) << lista["body"];
  EXPECT_NE(lista["body"].get<std::string>().find(urzadzenie), std::string::npos);

  const auto rozmowa =
      rdzen_zadanie(stan, "post", "/api/rozmowy", std::string("{\"title\":\"Zażółć\"}"));
  EXPECT_EQ(rozmowa["status"], 201) << rozmowa["body"];
  EXPECT_NE(rozmowa["body"].get<std::string>().find("Zażółć"), std::string::npos);

  // The core checks the timestamp: a day ahead is refused, while the signature is still valid.
  ustaw_przesuniecie_zegara(stan, 86400);
  const auto z_przyszlosci = rdzen_zadanie(stan, "GET", "/api/urzadzenia", std::nullopt);
  // A refusal by the core comes back as a status, not as an exception.
  EXPECT_GE(z_przyszlosci["status"].get<int>(), 400) << z_przyszlosci["body"];

  std::error_code e;
  // The error_code form does not throw, so a failed clean-up does not fail the test.
  fs::remove_all(katalog, e);
}

}  // namespace
}  // namespace axo
