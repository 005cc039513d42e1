// The signed core request against a small HTTP/1.1 server on loopback run by the test.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "klucz/czas.hpp"
#include "klucz/kryptografia.hpp"
#include "klucz/magazyn_pamieci.hpp"
#include "klucz/polecenia_tozsamosci.hpp"
#include "lib/rdzen_zadanie.hpp"

namespace axo {
namespace {

// Runs rdzen_zadanie against a one-thread loopback HTTP server and checks both ends of the
// exchange: what arrived on the socket and the result or error text the caller got. Serwer parses
// a connection into a Zadanie, stores it under its mutex and only then calls the handler, so a
// test can read zadania() as soon as its answered call returns. The fixture supplies a Stan with
// an in-memory key store and a paired device. A server has to exist before coreUrl is set, because
// the system picks its port. podpis_wazny rebuilds the signed text from the headers received, so
// signatures are judged by what was really sent.
struct Zadanie {
  std::string metoda;
  std::string cel;
  std::vector<std::pair<std::string, std::string>> naglowki;
  std::string cialo;

  // Names are compared without regard to case, as HTTP defines them, and the first match wins. A
  // missing header gives nullopt, which differs from a header that is present with an empty value.
  std::optional<std::string> naglowek(const std::string& nazwa) const {
    for (const auto& [n, w] : naglowki) {
      if (strcasecmp(n.c_str(), nazwa.c_str()) == 0) return w;
    }
    return std::nullopt;
  }
  // Position of a header among all received, or -1.
  int pozycja(const std::string& nazwa) const {
    // The index also counts the headers the HTTP library adds on its own, so only the order of two
    // positions means something, not their exact values.
    for (size_t i = 0; i < naglowki.size(); ++i) {
      if (strcasecmp(naglowki[i].first.c_str(), nazwa.c_str()) == 0) return static_cast<int>(i);
    }
    return -1;
  }
};

// Content-Length is the size in bytes, not in characters: "Zażółć" counts as 10. Each line in
// `dodatkowe` must end with its own CRLF, because the blank line that ends the headers is appended
// straight after it.
std::string odpowiedz(int status, const std::string& cialo, const std::string& dodatkowe = "") {
  return "HTTP/1.1 " + std::to_string(status) +
         " X\r\nContent-Length: " + std::to_string(cialo.size()) + "\r\nConnection: close\r\n" +
         dodatkowe + "\r\n" + cialo;
}

// One connection at a time; every request gets the handler's raw answer, then the connection is
// closed. A handler may wait for `zatrzymany()` to model a core that never answers.
class Serwer {
 public:
  using Obsluga = std::function<std::string(const Zadanie&)>;

  // The socket is already listening when the constructor returns, so a client may connect at once;
  // the connection waits in the backlog until the thread accepts it.
  explicit Serwer(Obsluga obsluga) : obsluga_(std::move(obsluga)) {
    gniazdo_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in adres{};
    adres.sin_family = AF_INET;
    adres.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t dlugosc = sizeof adres;
    // sin_port is still 0 from the zero initialisation, so bind takes a free port, and getsockname
    // then writes the chosen one back into `adres`.
    if (bind(gniazdo_, reinterpret_cast<sockaddr*>(&adres), sizeof adres) != 0 ||
        listen(gniazdo_, 16) != 0 ||
        getsockname(gniazdo_, reinterpret_cast<sockaddr*>(&adres), &dlugosc) != 0) {
      throw std::runtime_error("serwer testowy");
    }
    port_ = ntohs(adres.sin_port);
    // The thread starts last, once the socket is ready. The mutex, the flag and the list are
    // declared below watek_, but they are initialised before the constructor body runs, so petla
    // finds them built.
    watek_ = std::thread([this] { petla(); });
  }

  // The order matters. Setting the flag and notifying releases a handler held in czekaj_na_koniec,
  // shutdown makes the blocked accept fail so that petla returns, and only then can join finish.
  // The descriptor is closed after the join, so its number cannot be reused while the thread may
  // still call accept on it.
  ~Serwer() {
    {
      std::lock_guard lock(blokada_);
      koniec_ = true;
    }
    zmiana_.notify_all();
    shutdown(gniazdo_, SHUT_RDWR);
    watek_.join();
    close(gniazdo_);
  }

  std::string adres() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Gives a copy taken under the lock, so the caller can go through it while the server thread
  // adds more requests.
  std::vector<Zadanie> zadania() {
    std::lock_guard lock(blokada_);
    return zadania_;
  }

  // Blocks until the server is being destroyed.
  void czekaj_na_koniec() {
    std::unique_lock lock(blokada_);
    // The predicate covers spurious wake-ups and the case where koniec_ was set before the wait
    // began.
    zmiana_.wait(lock, [this] { return koniec_; });
  }

 private:
  void petla() {
    for (;;) {
      // The next connection is accepted only after the previous one is answered and closed, so a
      // handler that blocks holds up all later ones. A failed accept, as after the shutdown in the
      // destructor, ends the thread.
      const int klient = accept(gniazdo_, nullptr, nullptr);
      if (klient < 0) return;
      obsluz(klient);
      close(klient);
    }
  }

  void obsluz(int klient) {
    std::string dane;
    char bufor[65536];
    size_t koniec_naglowkow;
    // The search covers the whole buffer again after each read, because the four separator bytes
    // may be split between two reads. A peer that closes early leaves nothing recorded and gets no
    // answer.
    while ((koniec_naglowkow = dane.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = recv(klient, bufor, sizeof bufor, 0);
      if (n <= 0) return;
      dane.append(bufor, n);
    }
    Zadanie z;
    const std::string naglowki = dane.substr(0, koniec_naglowkow);
    size_t poczatek = naglowki.find("\r\n");
    const std::string pierwsza = naglowki.substr(0, poczatek);
    z.metoda = pierwsza.substr(0, pierwsza.find(' '));
    // The target is what stands between the first and the last space, kept undecoded. In "GET
    // /api/x HTTP/1.1" the method has 3 characters and the last space is at 10, so 10 - 3 - 1 = 6
    // characters are taken from position 4: "/api/x".
    z.cel = pierwsza.substr(z.metoda.size() + 1, pierwsza.rfind(' ') - z.metoda.size() - 1);
    while (poczatek != std::string::npos) {
      // `poczatek` points at the CRLF before a header line, hence the + 2. On the last line
      // `nastepny` is npos; the length computed from it is still larger than what is left, so
      // substr takes the rest and the loop ends.
      const size_t nastepny = naglowki.find("\r\n", poczatek + 2);
      const std::string wiersz = naglowki.substr(poczatek + 2, nastepny - poczatek - 2);
      const size_t dwukropek = wiersz.find(':');
      // The comparison adds 1 when a space follows the colon, so "Host: a" and "Host:a" both give
      // "a".
      z.naglowki.emplace_back(wiersz.substr(0, dwukropek),
                              wiersz.substr(dwukropek + 1 + (wiersz[dwukropek + 1] == ' ')));
      poczatek = nastepny;
    }
    const size_t dlugosc = std::stoul(z.naglowek("Content-Length").value_or("0"));
    // A client that sends Expect holds its body back until it sees this interim answer, so it has
    // to go out before the body is read. MSG_NOSIGNAL turns a write to a closed connection into an
    // error result; otherwise SIGPIPE would end the test program.
    if (z.naglowek("Expect")) send(klient, "HTTP/1.1 100 Continue\r\n\r\n", 25, MSG_NOSIGNAL);
    // The reads above may already have taken in part or all of the body; the loop fetches only
    // what is still missing from Content-Length.
    z.cialo = dane.substr(koniec_naglowkow + 4);
    while (z.cialo.size() < dlugosc) {
      const ssize_t n = recv(klient, bufor, sizeof bufor, 0);
      if (n <= 0) return;
      z.cialo.append(bufor, n);
    }
    {
      // The request is recorded before the handler runs, so it counts even if no answer follows.
      // The lock must be released by then, because a handler may call czekaj_na_koniec, which
      // takes the same mutex.
      std::lock_guard lock(blokada_);
      zadania_.push_back(z);
    }
    const std::string wynik = obsluga_(z);
    // send may take only part of the data, so the loop goes on from where it stopped. An empty
    // answer sends nothing, and the client sees the connection close without a response.
    for (size_t wyslane = 0; wyslane < wynik.size();) {
      const ssize_t n = send(klient, wynik.data() + wyslane, wynik.size() - wyslane, MSG_NOSIGNAL);
      if (n <= 0) return;
      wyslane += n;
    }
  }

  Obsluga obsluga_;
  int gniazdo_ = -1;
  int port_ = 0;
  std::thread watek_;
  std::mutex blokada_;
  std::condition_variable zmiana_;
  bool koniec_ = false;
  std::vector<Zadanie> zadania_;
};

// GoogleTest builds a new fixture object for each test, so the key, the identity and the address
// do not carry over from one to the next.
class RdzenZadanie : public ::testing::Test {
 protected:
  void SetUp() override {
    stan.magazyn = std::make_unique<MagazynPamieci>();
    stan.zgoda = std::make_unique<ZgodaAtrapa>();
    // The store has to be in place before this call. The returned public key is kept because
    // podpis_wazny checks signatures with it.
    publiczny = klucz_utworz(stan).get<std::string>();
    tozsamosc_zapisz(stan, "dev-42", std::nullopt, "full");
  }

  void ustaw_adres(const std::string& adres) {
    std::lock_guard lock(stan.ustawienia.blokada);
    stan.ustawienia.wartosc.coreUrl = adres;
  }

  // A call that does not throw gives a marker text that matches no expected message, so the
  // comparison in the test fails. Exceptions of other types pass through.
  std::string blad(const std::function<void()>& f) {
    try {
      f();
    } catch (const BladPolecenia& b) {
      return b.what();
    }
    return "(bez błędu)";
  }

  // The target and the body come from the test, while the method, timestamp, nonce and device come
  // from the request received. This lets a test check one request against a different target and
  // expect a refusal.
  bool podpis_wazny(const Zadanie& z, const std::string& cel, const std::string& cialo) {
    const std::string tekst = "KELVRA-AXO-V1\n" + z.metoda + "\n" + cel + "\n" + sha256_hex(cialo) +
                              "\n" + z.naglowek("X-Axo-Timestamp").value_or("") + "\n" +
                              z.naglowek("X-Axo-Nonce").value_or("") + "\n" +
                              z.naglowek("X-Axo-Device").value_or("");
    const auto klucz = base64_dekoduj(publiczny);
    const auto podpis = base64_dekoduj(z.naglowek("X-Axo-Signature").value_or(""));
    // The length is checked first because the verification takes no signature length and reads 64
    // bytes. A value that base64 cannot decode counts as an invalid signature.
    return klucz && podpis && podpis->size() == 64 &&
           crypto_sign_verify_detached(podpis->data(),
                                       reinterpret_cast<const unsigned char*>(tekst.data()),
                                       tekst.size(), klucz->data()) == 0;
  }

  Stan stan;
  std::string publiczny;
};

TEST_F(RdzenZadanie, PodpisaneNaglowkiIZapytanieJakWyslane) {
  Serwer serwer([](const Zadanie&) { return odpowiedz(200, "{\"ok\":true}"); });
  ustaw_adres(serwer.adres());
  const std::string cel = "/api/rozmowy?limit=50&q=%C5%BC";
  const std::string cialo = "{\"tekst\":\"Zażółć\"}";

  // The clock is read before and after the call, so the check on the timestamp holds even when the
  // second changes in between.
  const std::int64_t przed = sekundy_systemowe();
  const auto wynik = rdzen_zadanie(stan, "post", cel, cialo);
  const std::int64_t po = sekundy_systemowe();
  // The JSON library orders keys by name, hence "body" before "status". The body stays a string
  // and is not parsed into the result.
  EXPECT_EQ(wynik.dump(), "{\"body\":\"{\\\"ok\\\":true}\",\"status\":200}");

  const auto zadania = serwer.zadania();
  ASSERT_EQ(zadania.size(), 1u);
  const Zadanie& z = zadania[0];
  EXPECT_EQ(z.metoda, "POST");
  // The percent-encoded query must arrive unchanged, since the signature covers this exact text.
  EXPECT_EQ(z.cel, cel);
  EXPECT_EQ(z.cialo, cialo);
  EXPECT_EQ(z.naglowek("X-Axo-Device"), "dev-42");
  EXPECT_EQ(z.naglowek("Content-Type"), "application/json");
  const std::int64_t znacznik = std::stoll(z.naglowek("X-Axo-Timestamp").value_or("0"));
  EXPECT_GE(znacznik, przed);
  EXPECT_LE(znacznik, po);
  EXPECT_EQ(z.naglowek("X-Axo-Nonce").value_or("").size(), 32u);
  EXPECT_TRUE(podpis_wazny(z, cel, cialo));
  // The same signature must fail for a target with the query cut short, which shows that the whole
  // query is signed.
  EXPECT_FALSE(podpis_wazny(z, "/api/rozmowy?limit=50", cialo));
  // The four comparisons together fix the order Device, Timestamp, Nonce, Signature, Content-Type,
  // while other headers may stand between them.
  EXPECT_LT(z.pozycja("X-Axo-Device"), z.pozycja("X-Axo-Timestamp"));
  EXPECT_LT(z.pozycja("X-Axo-Timestamp"), z.pozycja("X-Axo-Nonce"));
  EXPECT_LT(z.pozycja("X-Axo-Nonce"), z.pozycja("X-Axo-Signature"));
  EXPECT_LT(z.pozycja("X-Axo-Signature"), z.pozycja("Content-Type"));
}

TEST_F(RdzenZadanie, GetBezCialaPrzesuniecieZegaraIAdresZUkosnikiem) {
  Serwer serwer([](const Zadanie&) { return odpowiedz(200, "[]"); });
  ustaw_adres(serwer.adres() + "/");
  ustaw_przesuniecie_zegara(stan, 30);
  const std::int64_t przed = sekundy_systemowe();
  rdzen_zadanie(stan, "GET", "/api/zdarzenia", std::nullopt);
  const std::int64_t po = sekundy_systemowe();

  const auto z = serwer.zadania().at(0);
  EXPECT_EQ(z.metoda, "GET");
  EXPECT_EQ(z.cel, "//api/zdarzenia") << "the address is used exactly as stored";
  EXPECT_EQ(z.cialo, "");
  // A GET without a body may leave Content-Length out or send 0; both are accepted.
  EXPECT_EQ(z.naglowek("Content-Length").value_or("0"), "0");
  EXPECT_EQ(z.naglowek("Content-Type"), "application/json");
  const std::int64_t znacznik = std::stoll(z.naglowek("X-Axo-Timestamp").value_or("0"));
  // The 30 second offset is added to the system time, so both bounds move by 30.
  EXPECT_GE(znacznik, przed + 30);
  EXPECT_LE(znacznik, po + 30);
  // The signature covers the target as the caller gave it, with one slash, although the request
  // line carries two.
  EXPECT_TRUE(podpis_wazny(z, "/api/zdarzenia", ""));
}

TEST_F(RdzenZadanie, OdpowiedzBleduIPrzekierowania) {
  Serwer serwer([](const Zadanie& z) {
    if (z.cel == "/api/stare") return odpowiedz(302, "", "Location: /api/nowe\r\n");
    // The next address is built from the length of the current one: "/api/petla" has 10 characters
    // and leads to "/api/petla10", whose 12 lead to "/api/petla12", which then redirects to
    // itself.
    if (z.cel.starts_with("/api/petla")) {
      return odpowiedz(302, "", "Location: /api/petla" + std::to_string(z.cel.size()) + "\r\n");
    }
    if (z.cel == "/api/nowe") return odpowiedz(200, "{\"nowe\":1}");
    return odpowiedz(404, "{\"code\":\"E_NOT_FOUND\",\"message\":\"Nie ma\"}",
                     "Content-Type: application/json\r\n");
  });
  ustaw_adres(serwer.adres());

  const auto brak = rdzen_zadanie(stan, "GET", "/api/nieznane", std::nullopt);
  // An error status is a normal result with its body, not an exception.
  EXPECT_EQ(brak["status"], 404);
  EXPECT_EQ(brak["body"], "{\"code\":\"E_NOT_FOUND\",\"message\":\"Nie ma\"}");

  const auto przekierowane = rdzen_zadanie(stan, "GET", "/api/stare", std::nullopt);
  EXPECT_EQ(przekierowane["status"], 200);
  EXPECT_EQ(przekierowane["body"], "{\"nowe\":1}");

  const std::string petla = blad([&] { rdzen_zadanie(stan, "GET", "/api/petla", std::nullopt); });
  EXPECT_TRUE(petla.starts_with("Brak połączenia z rdzeniem: ")) << petla;
  // Three requests above, then the loop: its first request and the 5 redirects followed.
  EXPECT_EQ(serwer.zadania().size(), 3u + 6u);
}

TEST_F(RdzenZadanie, CialoZaDuzeLubNieUtf8PoObuStronach400) {
  const std::string limit(RDZEN_LIMIT_CIALA, 'a');
  struct Przypadek {
    int status;
    std::string cialo;
    std::optional<std::string> body;  // nullopt: the command fails
    std::string blad;
  };
  // The cases lie on both sides of status 400. Below it, a body that is too long or not UTF-8
  // becomes an empty string and the status is kept; from 400 up, the same body makes the command
  // fail with its own message. Exactly the limit is accepted and one byte more is not. The 503
  // shows that a readable error body is returned as it is.
  const Przypadek przypadki[] = {
      {200, limit, limit, ""},
      {200, limit + "a", std::string(), ""},
      {201, "{\"a\":\"\xff\"}", std::string(), ""},
      {200, "\xed\xa0\x80", std::string(), ""},  // an encoded surrogate
      {500, limit + "a", std::nullopt, "treść odpowiedzi przekracza 10 MiB"},
      {400, "\xc3(", std::nullopt, "treść odpowiedzi nie jest poprawnym tekstem UTF-8"},
      {503, "Zażółć", std::string("Zażółć"), ""},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.status);
    Serwer serwer([&](const Zadanie&) { return odpowiedz(p.status, p.cialo); });
    ustaw_adres(serwer.adres());
    if (p.body) {
      const auto wynik = rdzen_zadanie(stan, "GET", "/api/duze", std::nullopt);
      EXPECT_EQ(wynik["status"], p.status);
      // The comparison sits inside EXPECT_TRUE, so a failure does not print bodies of 10 MiB.
      EXPECT_TRUE(wynik["body"] == *p.body);
    } else {
      EXPECT_EQ(blad([&] { rdzen_zadanie(stan, "GET", "/api/duze", std::nullopt); }), p.blad);
    }
  }
}

TEST_F(RdzenZadanie, BrakPolaczeniaIPrzekroczonyCzas) {
  int wolny_port = 0;
  {
    // This server only finds a free port. It is destroyed at the end of the block, so nothing
    // listens there and the connection is refused.
    Serwer chwilowy([](const Zadanie&) { return std::string(); });
    wolny_port = std::stoi(chwilowy.adres().substr(chwilowy.adres().rfind(':') + 1));
  }
  ustaw_adres("http://127.0.0.1:" + std::to_string(wolny_port));
  const std::string nieosiagalny =
      blad([&] { rdzen_zadanie(stan, "GET", "/api/zdrowie", std::nullopt); });
  // The size check requires a cause after the fixed prefix.
  EXPECT_TRUE(nieosiagalny.starts_with("Brak połączenia z rdzeniem: ") &&
              nieosiagalny.size() > std::string("Brak połączenia z rdzeniem: ").size())
      << nieosiagalny;

  // The handler needs the server's address before the object exists, so it captures this pointer
  // by reference. It must be set before the first request is sent.
  Serwer* wskaznik = nullptr;
  Serwer wiszacy([&](const Zadanie&) {
    wskaznik->czekaj_na_koniec();
    return std::string();
  });
  wskaznik = &wiszacy;
  ustaw_adres(wiszacy.adres());
  const auto start = std::chrono::steady_clock::now();
  const std::string czas = blad([&] {
    rdzen_zadanie(stan, "GET", "/api/wolne", std::nullopt, std::chrono::milliseconds(300));
  });
  EXPECT_TRUE(czas.starts_with("Brak połączenia z rdzeniem: ")) << czas;
  // The first letter is left out so that "Timed out" and "timed out" both match.
  EXPECT_NE(czas.find("imed out"), std::string::npos) << czas;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));

  ustaw_adres("ftp://127.0.0.1:" + std::to_string(wolny_port));
  EXPECT_TRUE(blad([&] {
                rdzen_zadanie(stan, "GET", "/api/x", std::nullopt);
              }).starts_with("Brak połączenia z rdzeniem: "));
  // A working address is set again, so the error can come only from the space in the method. The
  // server thread is still held by the earlier handler, so no answer could arrive here.
  ustaw_adres(wiszacy.adres());
  EXPECT_EQ(blad([&] { rdzen_zadanie(stan, "GE T", "/api/x", std::nullopt); }),
            "Brak połączenia z rdzeniem: nieprawidłowa metoda HTTP");
}

TEST_F(RdzenZadanie, CeleISprawdzenieUrzadzeniaNajpierw) {
  struct Przypadek {
    std::string cel;
    bool dozwolony;
  };
  // The prefix must be "/api/" in lower case with its closing slash. Two dots are refused
  // anywhere, even inside a name or in the query, and so are white space and bytes that are not
  // UTF-8.
  const Przypadek przypadki[] = {
      {"/api/rozmowy", true},
      {"/api/rozmowy?limit=50&przed=x", true},
      {"/api/", true},
      {"/api", false},
      {"/apix/rozmowy", false},
      {"api/rozmowy", false},
      {"/API/rozmowy", false},
      {"/api/../admin", false},
      {"/api/a..b", false},
      {"/api/a?x=..", false},
      {"/api/a b", false},
      {"/api/a\tb", false},
      {"/api/a\nb", false},
      {"/api/a\rb", false},
      {"/api/a\xc2\xa0", false},      // NO-BREAK SPACE
      {"/api/a\xe3\x80\x80", false},  // IDEOGRAPHIC SPACE
      {"/api/a\xe2\x80\xa8", false},  // LINE SEPARATOR
      {"/api/a\xe2\x80\x8b", true},   // ZERO WIDTH SPACE is not White_Space
      {"/api/\xff", false},           // not UTF-8
      {"http://inny/api/x", false},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.cel);
    EXPECT_EQ(rdzen_cel_dozwolony(p.cel), p.dozwolony);
  }

  Serwer serwer([](const Zadanie&) { return odpowiedz(200, "{}"); });
  ustaw_adres(serwer.adres());
  EXPECT_EQ(blad([&] { rdzen_zadanie(stan, "GET", "/apix", std::nullopt); }),
            "Dozwolone są wyłącznie ścieżki /api/…");

  // Saving empty values leaves no device id. The target "/apix", refused for its path a moment
  // ago, now gives the pairing error, so the device check comes before the path check.
  tozsamosc_zapisz(stan, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(blad([&] { rdzen_zadanie(stan, "GET", "/apix", std::nullopt); }),
            "Urządzenie nie jest sparowane z rdzeniem");
  EXPECT_EQ(blad([&] { rdzen_zadanie(stan, "GET", "/api/x", std::nullopt); }),
            "Urządzenie nie jest sparowane z rdzeniem");

  // A record whose key is broken but which names a device: the signing error, nothing sent.
  auto* magazyn = static_cast<MagazynPamieci*>(stan.magazyn.get());
  tozsamosc_usun(stan);
  // The record goes straight into the store, past the commands that create keys.
  magazyn->podloz("{\"klucz\":\"AAAA\",\"deviceId\":\"dev-42\"}");
  EXPECT_EQ(blad([&] { rdzen_zadanie(stan, "GET", "/api/x", std::nullopt); }),
            "uszkodzony klucz urządzenia");
  // None of the calls above reached the server, so each of these checks runs before anything is
  // sent.
  EXPECT_TRUE(serwer.zadania().empty());
}

}  // namespace
}  // namespace axo
