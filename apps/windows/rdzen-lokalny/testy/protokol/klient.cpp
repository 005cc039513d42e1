/*
 * Plays the client side of the protocol tests: it starts the program as a child process, learns
 * the chosen port from the first line it prints, and connects there over HTTP, WebSocket or an
 * event stream. A device is usable only after pairing: a command yields a code, registration is
 * signed with the device's own key, and the returned id then goes into each later signature. The
 * signed texts must match the server's byte for byte. The two streaming clients each own an
 * io_context and run one asynchronous read at a time under a deadline. Setup failures throw, while
 * a timeout or closed connection during reading comes back as nullopt.
 */
#include "klient.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>
#include <cstdlib>
#include <stdexcept>

namespace axo::rdzen::testy {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

KatalogTymczasowy::KatalogTymczasowy() {
  // mkdtemp replaces the six X characters in place, so it needs this writable string, and the path
  // is taken from it only after the call.
  std::string wzorzec = (std::filesystem::temp_directory_path() / "rdzen-testy-XXXXXX").string();
  if (!::mkdtemp(wzorzec.data())) throw std::runtime_error("mkdtemp");
  sciezka_ = wzorzec;
}

KatalogTymczasowy::~KatalogTymczasowy() {
  // The error_code overload keeps remove_all from throwing out of a destructor; leftovers are
  // ignored.
  std::error_code ignorowany;
  std::filesystem::remove_all(sciezka_, ignorowany);
}

namespace {

// Starts the program with its standard output on a pipe; standard error stays that of the test.
// The caller owns the result: it must close the returned descriptor and wait for the pid.
pid_t uruchom(const std::vector<std::string>& argumenty, int& wyjscie) {
  int rura[2];
  // O_CLOEXEC keeps both pipe ends out of programs started later, where a stray write end would
  // hold back end of file. The copy made by dup2 does not carry the flag, so standard output
  // survives execv.
  if (::pipe2(rura, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> kopia = argumenty;
  kopia.insert(kopia.begin(), RDZEN_PLIK_WYKONYWALNY);
  std::vector<char*> argv;
  // The pointers refer to the strings in kopia, which must not change from here on. All of this is
  // built before fork, so the child has nothing to allocate.
  for (auto& a : kopia) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  // If execv fails, the child ends with 127, which uruchom_polecenie reports as the exit code.
  // _exit skips the exit handlers and buffered output inherited from the test process.
  if (pid == 0) {
    ::dup2(rura[1], STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(rura[1]);
  // With the parent's write end closed, a reader gets end of file as soon as no process holds the
  // child's output open.
  wyjscie = rura[0];
  return pid;
}

// Reads until a line feed, end of file or the time limit.
std::string czytaj_linie(int fd, std::chrono::milliseconds limit) {
  // One deadline covers the whole line, however many bytes it takes. When it passes or the output
  // ends, the partial line is returned, so the caller has to check its form.
  const auto termin = std::chrono::steady_clock::now() + limit;
  std::string linia;
  while (std::chrono::steady_clock::now() < termin) {
    pollfd p{fd, POLLIN, 0};
    const auto zostalo = std::chrono::duration_cast<std::chrono::milliseconds>(
        termin - std::chrono::steady_clock::now());
    // At least 1 ms is passed because a negative timeout would make poll wait without limit. A
    // timeout or an interrupting signal goes back to the loop condition, which checks the
    // deadline.
    if (::poll(&p, 1, static_cast<int>(std::max<long>(1, zostalo.count()))) <= 0) continue;
    char z;
    const auto n = ::read(fd, &z, 1);
    if (n <= 0) break;
    if (z == '\n') return linia;
    linia.push_back(z);
  }
  return linia;
}

}  // namespace

WynikPolecenia uruchom_polecenie(const std::vector<std::string>& argumenty) {
  int wyjscie = -1;
  const pid_t pid = uruchom(argumenty, wyjscie);
  WynikPolecenia wynik;
  char bufor[4096];
  // The output is drained before waitpid. Waiting first could hang for good, with the child
  // blocked on a full pipe that nobody reads.
  for (;;) {
    const auto n = ::read(wyjscie, bufor, sizeof bufor);
    if (n <= 0) break;
    wynik.wyjscie.append(bufor, static_cast<std::size_t>(n));
  }
  ::close(wyjscie);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Death by a signal gives -1, which no normal exit status can equal.
  wynik.kod = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return wynik;
}

ProcesRdzenia::ProcesRdzenia(const std::filesystem::path& katalog,
                             std::vector<std::string> dodatkowe) {
  // Port 0 lets the system pick a free port, so several servers can run side by side. The extra
  // arguments go last.
  std::vector<std::string> argumenty = {"serwuj", "--port", "0", "--dane", katalog.string()};
  argumenty.insert(argumenty.end(), dodatkowe.begin(), dodatkowe.end());
  int wyjscie = -1;
  pid_ = uruchom(argumenty, wyjscie);
  adres_ = czytaj_linie(wyjscie, std::chrono::seconds(30));
  ::close(wyjscie);
  const auto ukosnik = adres_.find("//");
  const auto dwukropek = adres_.rfind(':');
  if (!adres_.starts_with("http://") || dwukropek == std::string::npos || dwukropek < ukosnik) {
    // The destructor does not run when a constructor throws, so the child must be stopped here.
    zatrzymaj();
    throw std::runtime_error("rdzeń nie podał adresu: '" + adres_ + "'");
  }
  host_ = adres_.substr(ukosnik + 2, dwukropek - ukosnik - 2);
  port_ = adres_.substr(dwukropek + 1);
}

ProcesRdzenia::~ProcesRdzenia() { zatrzymaj(); }

// Can be called repeatedly: once the process has been collected, pid_ is -1 and further calls
// return -1 without signalling a pid that may belong to another process. The wait has no time
// limit, so it lasts until the server has ended.
int ProcesRdzenia::zatrzymaj() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Invalid JSON does not throw here but gives a discarded value, which is_discarded() detects.
nlohmann::json Odpowiedz::json() const { return nlohmann::json::parse(cialo, nullptr, false); }

Odpowiedz wyslij_http(const ProcesRdzenia& rdzen, const std::string& metoda, const std::string& cel,
                      const std::string& cialo,
                      const std::vector<std::pair<std::string, std::string>>& naglowki) {
  net::io_context io;
  beast::tcp_stream strumien(io);
  strumien.expires_after(std::chrono::seconds(20));
  tcp::resolver resolver(io);
  strumien.connect(resolver.resolve(rdzen.host(), rdzen.port()));
  http::request<http::string_body> zadanie;
  // The string form also accepts methods that Beast does not know.
  zadanie.method_string(metoda);
  zadanie.target(cel);
  zadanie.version(11);
  zadanie.set(http::field::host, rdzen.host());
  // set() replaces a field of the same name, so a given header can override Host, and of two equal
  // names the last wins. Content-Type is set afterwards whenever there is a body.
  for (const auto& [nazwa, wartosc] : naglowki) zadanie.set(nazwa, wartosc);
  if (!cialo.empty()) {
    zadanie.set(http::field::content_type, "application/json");
    zadanie.body() = cialo;
  }
  // Derives Content-Length from the body, so it has to follow the body assignment.
  zadanie.prepare_payload();
  http::write(strumien, zadanie);
  beast::flat_buffer bufor;
  http::response_parser<http::string_body> parser;
  // Replaces the parser's default limit; a body above 64 MiB makes http::read throw.
  parser.body_limit(64 * 1024 * 1024);
  http::read(strumien, bufor, parser);
  const auto& odp = parser.get();
  Odpowiedz wynik;
  wynik.status = odp.result_int();
  for (const auto& pole : odp) {
    std::string nazwa(pole.name_string());
    // The cast to unsigned char is needed because tolower is undefined for negative values. A
    // header that repeats keeps only its last value in the map.
    for (auto& z : nazwa) z = static_cast<char>(std::tolower(static_cast<unsigned char>(z)));
    wynik.naglowki[nazwa] = std::string(pole.value());
  }
  wynik.cialo = odp.body();
  return wynik;
}

// The bytes go out without any HTTP library in between, so malformed requests can be sent too.
std::string wyslij_surowe(const ProcesRdzenia& rdzen, const std::string& bajty) {
  net::io_context io;
  beast::tcp_stream strumien(io);
  strumien.expires_after(std::chrono::seconds(20));
  tcp::resolver resolver(io);
  strumien.connect(resolver.resolve(rdzen.host(), rdzen.port()));
  boost::system::error_code blad_zapisu;
  // A write error is not fatal, since an answer may already be waiting to be read.
  net::write(strumien, net::buffer(bajty), blad_zapisu);  // the server may stop reading early
  std::string wynik;
  char bufor[4096];
  for (;;) {
    boost::system::error_code blad;
    const auto n = strumien.read_some(net::buffer(bufor), blad);
    wynik.append(bufor, n);
    if (blad) break;
  }
  return wynik;
}

std::int64_t teraz() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// 24 random bytes give exactly 32 Base64 characters, and the URL-safe alphabet avoids "+" and "/".
std::string nowy_nonce() {
  unsigned char surowe[24];
  randombytes_buf(surowe, sizeof surowe);
  char wynik[64];
  sodium_bin2base64(wynik, sizeof wynik, surowe, sizeof surowe,
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return wynik;
}

// Gives 64 lower-case hex digits plus the terminator that the buffer allows for. Empty input has a
// digest too, so requests without a body need no special case.
std::string sha256_hex(const std::string& dane) {
  unsigned char skrot[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(skrot, reinterpret_cast<const unsigned char*>(dane.data()), dane.size());
  char hex[2 * crypto_hash_sha256_BYTES + 1];
  sodium_bin2hex(hex, sizeof hex, skrot, sizeof skrot);
  return hex;
}

Urzadzenie::Urzadzenie()
    : publiczny_(crypto_sign_PUBLICKEYBYTES), prywatny_(crypto_sign_SECRETKEYBYTES) {
  // sodium_init returns 1 when the library is already initialised, so only a negative value is a
  // failure and creating many devices is fine.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init");
  crypto_sign_keypair(publiczny_.data(), prywatny_.data());
}

std::string Urzadzenie::klucz_publiczny() const {
  char wynik[64];
  sodium_bin2base64(wynik, sizeof wynik, publiczny_.data(), publiczny_.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  return wynik;
}

std::string Urzadzenie::podpisz(const std::string& tekst) const {
  // A signature has 64 bytes, which makes 88 Base64 characters with padding and fits the 128-byte
  // buffer with its terminator.
  unsigned char podpis[crypto_sign_BYTES];
  crypto_sign_detached(podpis, nullptr, reinterpret_cast<const unsigned char*>(tekst.data()),
                       tekst.size(), prywatny_.data());
  char wynik[128];
  sodium_bin2base64(wynik, sizeof wynik, podpis, sizeof podpis, sodium_base64_VARIANT_ORIGINAL);
  return wynik;
}

// Builds seven lines joined by line feeds, with none at the end. The body enters only as its hash.
// Changing the order or a separator invalidates the signatures.
std::string tekst_zadania(const std::string& metoda, const std::string& cel,
                          const std::string& cialo, const std::string& znacznik,
                          const std::string& nonce, const std::string& urzadzenie) {
  return "KELVRA-AXO-V1\n" + metoda + "\n" + cel + "\n" + sha256_hex(cialo) + "\n" + znacznik +
         "\n" + nonce + "\n" + urzadzenie;
}

// The optional arguments let a caller sign an old time or reuse a nonce. The result carries the
// exact strings that were signed, and these must be sent unchanged.
Podpis podpisz_zadanie(const Urzadzenie& u, const std::string& metoda, const std::string& cel,
                       const std::string& cialo, std::optional<std::int64_t> znacznik,
                       std::optional<std::string> nonce) {
  Podpis p;
  p.znacznik = std::to_string(znacznik.value_or(teraz()));
  p.nonce = nonce.value_or(nowy_nonce());
  p.podpis = u.podpisz(tekst_zadania(metoda, cel, cialo, p.znacznik, p.nonce, u.id));
  return p;
}

std::vector<std::pair<std::string, std::string>> naglowki_podpisu(const Urzadzenie& u,
                                                                  const Podpis& p) {
  return {{"X-Axo-Timestamp", p.znacznik},
          {"X-Axo-Nonce", p.nonce},
          {"X-Axo-Signature", p.podpis},
          {"X-Axo-Device", u.id}};
}

// The same method, target and body go into the signature and onto the wire. To send a request that
// differs from what was signed, combine podpisz_zadanie, naglowki_podpisu and wyslij_http
// directly.
Odpowiedz podpisane(const ProcesRdzenia& rdzen, const Urzadzenie& u, const std::string& metoda,
                    const std::string& cel, const std::string& cialo) {
  return wyslij_http(rdzen, metoda, cel, cialo,
                     naglowki_podpisu(u, podpisz_zadanie(u, metoda, cel, cialo)));
}

std::string nowy_kod(const std::filesystem::path& katalog, const std::string& poziom) {
  const auto wynik = uruchom_polecenie({"paruj", "--poziom", poziom, "--dane", katalog.string()});
  if (wynik.kod != 0)
    throw std::runtime_error("paruj zakończone kodem " + std::to_string(wynik.kod));
  // The code is the first line of output; without a line feed, find gives npos and the whole
  // output is taken.
  return wynik.wyjscie.substr(0, wynik.wyjscie.find('\n'));
}

Odpowiedz zarejestruj(const ProcesRdzenia& rdzen, const Urzadzenie& u, const std::string& kod,
                      const std::string& nazwa) {
  const std::string cel = "/api/urzadzenia/rejestracja";
  // The body is serialised once, so that the bytes hashed for the signature are the bytes sent.
  const std::string cialo = nlohmann::json{
      {"pairingCode", kod},
      {"deviceName", nazwa},
      {"deviceType", "windows"},
      {"publicKey",
       u.klucz_publiczny()}}.dump();
  const std::string znacznik = std::to_string(teraz());
  const std::string nonce = nowy_nonce();
  // The device has no id yet, so "register" takes its place in the signed text and no X-Axo-Device
  // header is sent.
  const std::string podpis =
      u.podpisz(tekst_zadania("POST", cel, cialo, znacznik, nonce, "register"));
  return wyslij_http(
      rdzen, "POST", cel, cialo,
      {{"X-Axo-Timestamp", znacznik}, {"X-Axo-Nonce", nonce}, {"X-Axo-Signature", podpis}});
}

Urzadzenie sparowane(const ProcesRdzenia& rdzen, const std::filesystem::path& katalog,
                     const std::string& poziom) {
  Urzadzenie u;
  const auto odp = zarejestruj(rdzen, u, nowy_kod(katalog, poziom));
  if (odp.status != 201) throw std::runtime_error("rejestracja: " + odp.cialo);
  // The id must be stored before the device signs anything else, because it is part of the signed
  // text. The level is the one the server granted, not the argument.
  u.id = odp.json()["deviceId"].get<std::string>();
  u.poziom = odp.json()["level"].get<std::string>();
  return u;
}

KlientWs::KlientWs(const ProcesRdzenia& rdzen) : ws_(io_) {
  tcp::resolver resolver(io_);
  beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(20));
  beast::get_lowest_layer(ws_).connect(resolver.resolve(rdzen.host(), rdzen.port()));
  ws_.handshake(rdzen.host() + ":" + rdzen.port(), "/ws");
  // The server speaks first. Consuming the challenge here means that a constructed client holds
  // the nonce uwierzytelnij needs; any other first frame, or none in time, throws.
  const auto wyzwanie = odbierz();
  if (!wyzwanie || (*wyzwanie)["type"] != "auth.challenge") {
    throw std::runtime_error("brak auth.challenge");
  }
  nonce_wyzwania = (*wyzwanie)["payload"]["nonce"].get<std::string>();
}

std::optional<nlohmann::json> KlientWs::odbierz(std::chrono::milliseconds limit) {
  if (zamkniety_) return std::nullopt;
  // Timeouts of a tcp_stream apply to asynchronous operations only.
  beast::get_lowest_layer(ws_).expires_after(limit);
  beast::flat_buffer bufor;
  boost::system::error_code blad;
  // One asynchronous read is run to completion, which makes the call blocking yet bound by the
  // limit. The handler may refer to the local blad because run() returns only after it has been
  // called.
  ws_.async_read(bufor, [&blad](boost::system::error_code b, std::size_t) { blad = b; });
  // The previous run() left the context stopped. Without restart() the next run() would return at
  // once and the read would not be carried out.
  io_.restart();
  io_.run();
  if (blad) {
    // Only a close frame supplies a code. Other failures mark the socket closed and leave the code
    // at 0, while a timeout leaves the flag unset so that callers can tell it apart.
    if (blad == websocket::error::closed) {
      zamkniety_ = true;
      kod_zamkniecia_ = ws_.reason().code;
    } else if (blad != beast::error::timeout) {
      zamkniety_ = true;
    }
    return std::nullopt;
  }
  return nlohmann::json::parse(beast::buffers_to_string(bufor.data()));
}

// The limit covers the whole search, so steady heartbeats cannot prolong it. Frames of other types
// are dropped and cannot be read again.
std::optional<nlohmann::json> KlientWs::odbierz_typ(const std::string& typ,
                                                    std::chrono::milliseconds limit) {
  const auto termin = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < termin) {
    auto ramka = odbierz(std::chrono::duration_cast<std::chrono::milliseconds>(
        termin - std::chrono::steady_clock::now()));
    if (!ramka) return std::nullopt;
    if ((*ramka)["type"] == typ) return ramka;
  }
  return std::nullopt;
}

void KlientWs::wyslij(const nlohmann::json& ramka) {
  ws_.text(true);
  ws_.write(net::buffer(ramka.dump()));
}

// Only sends the answer; the caller still has to read stream.ready or the refusal. The first line
// of the signed text differs from the one for requests, so a signature for one does not fit the
// other.
void KlientWs::uwierzytelnij(const Urzadzenie& u, std::optional<std::int64_t> ostatni) {
  nlohmann::json ladunek = {
      {"deviceId", u.id},
      {"signature", u.podpisz("KELVRA-AXO-WS-V1\n" + nonce_wyzwania + "\n" + u.id)}};
  // Without a position the field is left out altogether, not sent as null.
  if (ostatni) ladunek["lastEventId"] = *ostatni;
  wyslij({{"type", "auth.response"},
          {"id", "test"},
          {"sessionId", "system"},
          {"status", "ok"},
          {"timestamp", "2026-01-01T00:00:00.000Z"},
          {"payload", ladunek}});
}

KlientSse::KlientSse(const ProcesRdzenia& rdzen, const Urzadzenie& u,
                     std::optional<std::int64_t> ostatni)
    : strumien_(io_) {
  tcp::resolver resolver(io_);
  strumien_.expires_after(std::chrono::seconds(20));
  strumien_.connect(resolver.resolve(rdzen.host(), rdzen.port()));
  // The signature covers an empty body. Last-Event-ID is not part of the signed text.
  const auto p = podpisz_zadanie(u, "GET", "/api/zdarzenia", "");
  std::string zadanie =
      "GET /api/zdarzenia HTTP/1.1\r\nHost: " + rdzen.host() + "\r\nAccept: text/event-stream\r\n";
  for (const auto& [n, w] : naglowki_podpisu(u, p)) zadanie += n + ": " + w + "\r\n";
  if (ostatni) zadanie += "Last-Event-ID: " + std::to_string(*ostatni) + "\r\n";
  zadanie += "\r\n";
  net::write(strumien_, net::buffer(zadanie));
  // The header, read byte-wise up to the blank line.
  const auto termin = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // A read can bring more than the header, so what follows the blank line stays in bufor_ as the
  // start of the chunked body.
  while (bufor_.find("\r\n\r\n") == std::string::npos) {
    if (!doczytaj(termin)) throw std::runtime_error("brak nagłówka strumienia");
  }
  const auto koniec = bufor_.find("\r\n\r\n");
  const std::string naglowek = bufor_.substr(0, koniec);
  bufor_.erase(0, koniec + 4);
  // In "HTTP/1.1 200 OK" the status takes the three characters from position 9.
  status_ = static_cast<unsigned>(std::stoi(naglowek.substr(9, 3)));
  if (status_ != 200) {
    // An error answer with Content-Length: read the rest as its body.
    while (doczytaj(std::chrono::steady_clock::now() + std::chrono::seconds(2))) {
    }
    // The loop above ends when the server closes or sends nothing for 2 seconds, so a connection
    // kept open costs that wait.
    cialo_bledu = bufor_;
    zakonczony_ = true;
  }
}

// Performs at most one read and appends what it brought to bufor_. False means that the deadline
// passed, the peer closed or the read failed, and the caller cannot tell which.
bool KlientSse::doczytaj(std::chrono::steady_clock::time_point termin) {
  const auto zostalo = termin - std::chrono::steady_clock::now();
  if (zostalo <= std::chrono::steady_clock::duration::zero()) return false;
  strumien_.expires_after(zostalo);
  char bufor[4096];
  boost::system::error_code blad;
  std::size_t n = 0;
  strumien_.async_read_some(net::buffer(bufor), [&](boost::system::error_code b, std::size_t ile) {
    blad = b;
    n = ile;
  });
  io_.restart();
  io_.run();
  bufor_.append(bufor, n);
  return !blad;
}

std::optional<KlientSse::Zdarzenie> KlientSse::odbierz(std::chrono::milliseconds limit) {
  const auto termin = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Move complete chunks from the raw buffer to the decoded body.
    for (;;) {
      const auto kreska = bufor_.find("\r\n");
      if (kreska == std::string::npos) break;
      // The chunk size is hexadecimal: "1a" means 26 bytes, so the chunk is complete once 2 + 2 +
      // 26 + 2 = 32 bytes are buffered. An incomplete one stays untouched until more data arrives.
      const std::size_t dlugosc = std::stoul(bufor_.substr(0, kreska), nullptr, 16);
      if (dlugosc == 0) {
        zakonczony_ = true;
        break;
      }
      if (bufor_.size() < kreska + 2 + dlugosc + 2) break;
      tresc_ += bufor_.substr(kreska + 2, dlugosc);
      bufor_.erase(0, kreska + 2 + dlugosc + 2);
    }
    // Chunk borders and event borders are independent: an event may span chunks, and one chunk may
    // hold several events. The rest waits in tresc_ for the next call.
    if (const auto blok = tresc_.find("\n\n"); blok != std::string::npos) {
      const std::string tekst = tresc_.substr(0, blok);
      tresc_.erase(0, blok + 2);
      Zdarzenie z;
      std::size_t poczatek = 0;
      while (poczatek < tekst.size()) {
        auto koniec = tekst.find('\n', poczatek);
        if (koniec == std::string::npos) koniec = tekst.size();
        const std::string linia = tekst.substr(poczatek, koniec - poczatek);
        // Lines with other prefixes are ignored, so a block without an id keeps -1. Each data line
        // is parsed by itself as full JSON, and a later one replaces an earlier one.
        if (linia.starts_with("id: ")) z.id = std::stoll(linia.substr(4));
        if (linia.starts_with("data: ")) z.dane = nlohmann::json::parse(linia.substr(6));
        poczatek = koniec + 1;
      }
      return z;
    }
    // The end is checked only after the search for a block, so events that arrived before the
    // final chunk are still delivered.
    if (zakonczony_ || !doczytaj(termin)) return std::nullopt;
  }
}

std::optional<KlientSse::Zdarzenie> KlientSse::odbierz_typ(const std::string& typ,
                                                           std::chrono::milliseconds limit) {
  const auto termin = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < termin) {
    auto z = odbierz(std::chrono::duration_cast<std::chrono::milliseconds>(
        termin - std::chrono::steady_clock::now()));
    if (!z) return std::nullopt;
    // A block without data has a null dane. Indexing it gives null, which matches no type, so the
    // block is skipped.
    if (z->dane["type"] == typ) return z;
  }
  return std::nullopt;
}

}  // namespace axo::rdzen::testy
