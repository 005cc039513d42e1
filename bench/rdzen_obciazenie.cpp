// Load for the local core: requests per second through the full signature check against the
// unsigned health check, and how many realtime connections with heartbeats it holds.
//
//   rdzen_obciazenie zadania HOST PORT KOD SEKUNDY WATKI
//   rdzen_obciazenie polaczenia HOST PORT KOD LICZBA PULS_SEKUNDY
//
// KOD is a fresh pairing code; the program registers its own key with it. Prints one JSON line.

#include <sodium.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Zegar = std::chrono::steady_clock;

namespace {

// Drives a running core as a registered client would and reports the outcome as JSON. Both modes
// begin by generating a signing key pair and registering it, and the id from the answer then goes
// into later signatures. The first mode builds signed or unsigned requests in zadanie and repeats
// them from several threads in mierz. The second answers a signed WebSocket challenge on each
// connection, keeps the sockets open and then looks for heartbeats. A failed registration travels
// as an exception to main, which turns it into exit code 1.
struct Klucz {
  unsigned char publiczny[crypto_sign_PUBLICKEYBYTES];
  unsigned char prywatny[crypto_sign_SECRETKEYBYTES];
  std::string id;
};

// The length from libsodium includes the closing NUL, which the resize drops: 24 bytes without
// padding need 33, leaving 32 characters.
std::string b64(const unsigned char* dane, std::size_t n, int wariant) {
  std::string wynik(sodium_base64_encoded_len(n, wariant), '\0');
  sodium_bin2base64(wynik.data(), wynik.size(), dane, n, wariant);
  wynik.resize(wynik.size() - 1);
  return wynik;
}

std::string hex_sha256(const std::string& s) {
  unsigned char h[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(s.data()), s.size());
  char hex[2 * sizeof h + 1];
  sodium_bin2hex(hex, sizeof hex, h, sizeof h);
  return hex;
}

std::string podpisz(const Klucz& k, const std::string& tekst) {
  unsigned char p[crypto_sign_BYTES];
  crypto_sign_detached(p, nullptr, reinterpret_cast<const unsigned char*>(tekst.data()),
                       tekst.size(), k.prywatny);
  return b64(p, sizeof p, sodium_base64_VARIANT_ORIGINAL);
}

// 24 random bytes give 32 URL-safe characters. Each signed request gets a new one, since a
// verifier that remembers nonces refuses a repeat.
std::string nonce() {
  unsigned char n[24];
  randombytes_buf(n, sizeof n);
  return b64(n, sizeof n, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

std::string teraz() {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count());
}

// Signs when k is given and leaves the signature headers out when it is null. The signed text has
// seven lines: prefix, method, target, body hash, timestamp, nonce and device mark, in that order.
// Timestamp and nonce are kept in locals because the headers must carry the very values that were
// signed.
http::request<http::string_body> zadanie(const std::string& host, const std::string& metoda,
                                         const std::string& cel, const std::string& cialo,
                                         const Klucz* k, const std::string& znacznik_urzadzenia) {
  http::request<http::string_body> z;
  z.method_string(metoda);
  z.target(cel);
  z.version(11);
  z.set(http::field::host, host);
  z.keep_alive(true);
  if (k) {
    const std::string t = teraz();
    const std::string n = nonce();
    z.set("X-Axo-Timestamp", t);
    z.set("X-Axo-Nonce", n);
    z.set("X-Axo-Signature",
          podpisz(*k, "KELVRA-AXO-V1\n" + metoda + "\n" + cel + "\n" + hex_sha256(cialo) + "\n" +
                          t + "\n" + n + "\n" + znacznik_urzadzenia));
    // At registration there is no device id yet, so the word register stands in the signed text
    // and no device header is sent.
    if (znacznik_urzadzenia != "register") z.set("X-Axo-Device", znacznik_urzadzenia);
  }
  if (!cialo.empty()) {
    z.set(http::field::content_type, "application/json");
    z.body() = cialo;
  }
  z.prepare_payload();
  return z;
}

// The request is signed with the private half of the key it submits. Any status but 201 throws,
// with the server's answer in the message.
Klucz zarejestruj(const std::string& host, const std::string& port, const std::string& kod) {
  Klucz k;
  crypto_sign_keypair(k.publiczny, k.prywatny);
  net::io_context io;
  beast::tcp_stream s(io);
  s.connect(tcp::resolver(io).resolve(host, port));
  const std::string cialo =
      nlohmann::json{
          {"pairingCode", kod},
          {"deviceName", "Pomiar obciążenia"},
          {"deviceType", "windows"},
          {"publicKey", b64(k.publiczny, sizeof k.publiczny, sodium_base64_VARIANT_ORIGINAL)}}
          .dump();
  http::write(s, zadanie(host, "POST", "/api/urzadzenia/rejestracja", cialo, &k, "register"));
  beast::flat_buffer b;
  http::response<http::string_body> o;
  http::read(s, b, o);
  if (o.result_int() != 201) throw std::runtime_error("rejestracja: " + o.body());
  k.id = nlohmann::json::parse(o.body())["deviceId"];
  return k;
}

// Requests per second over `watki` keep-alive connections for `sekundy`.
double mierz(const std::string& host, const std::string& port, const std::string& cel,
             const Klucz* k, double sekundy, int watki) {
  std::atomic<long> udane{0};
  std::atomic<long> nieudane{0};
  const auto koniec = Zegar::now() + std::chrono::duration<double>(sekundy);
  std::vector<std::thread> w;
  for (int i = 0; i < watki; ++i) {
    w.emplace_back([&] {
      net::io_context io;
      beast::tcp_stream s(io);
      s.connect(tcp::resolver(io).resolve(host, port));
      // Declared outside the loop because a read may leave bytes past the current response in it,
      // and they belong to the next one.
      beast::flat_buffer b;
      while (Zegar::now() < koniec) {
        http::write(s, zadanie(host, "GET", cel, "", k, k ? k->id : ""));
        http::response<http::string_body> o;
        http::read(s, b, o);
        (o.result_int() == 200 ? udane : nieudane)++;
      }
    });
  }
  for (auto& t : w) t.join();
  if (nieudane > 0) std::cerr << cel << ": nieudane odpowiedzi: " << nieudane << "\n";
  return static_cast<double>(udane) / sekundy;
}

int zadania(const std::string& host, const std::string& port, const std::string& kod,
            double sekundy, int watki) {
  const Klucz k = zarejestruj(host, port, kod);
  // Warm-up, then baseline and signed path alternately so that drift hits both.
  mierz(host, port, "/api/zdrowie", nullptr, 0.5, watki);
  // Each round measures both paths for half the time, and the two rates are averaged: with sekundy
  // = 10 that is four runs of 5 s, and baseline rates of 9000 and 11000 give 10000.
  double bazowe = 0;
  double podpisane = 0;
  for (int runda = 0; runda < 2; ++runda) {
    bazowe += mierz(host, port, "/api/zdrowie", nullptr, sekundy / 2, watki);
    podpisane += mierz(host, port, "/api/urzadzenia", &k, sekundy / 2, watki);
  }
  bazowe /= 2;
  podpisane /= 2;
  std::cout << nlohmann::json{{"zdrowie_na_s", bazowe},
                              {"podpisane_na_s", podpisane},
                              {"stosunek", podpisane / bazowe}}
                   .dump()
            << std::endl;
  return 0;
}

int polaczenia(const std::string& host, const std::string& port, const std::string& kod, int liczba,
               int puls) {
  const Klucz k = zarejestruj(host, port, kod);
  net::io_context io;
  std::vector<std::unique_ptr<websocket::stream<beast::tcp_stream>>> gniazda;
  int gotowe = 0;
  for (int i = 0; i < liczba; ++i) {
    auto ws = std::make_unique<websocket::stream<beast::tcp_stream>>(io);
    try {
      beast::get_lowest_layer(*ws).expires_after(std::chrono::seconds(10));
      beast::get_lowest_layer(*ws).connect(tcp::resolver(io).resolve(host, port));
      ws->handshake(host, "/ws");
      beast::flat_buffer b;
      // The server speaks first: its message carries the nonce, which is signed together with the
      // device id in a three-line text.
      ws->read(b);
      const auto wyzwanie = nlohmann::json::parse(beast::buffers_to_string(b.data()));
      const std::string n = wyzwanie["payload"]["nonce"];
      ws->text(true);
      ws->write(net::buffer(nlohmann::json{
          {"type", "auth.response"},
          {"payload",
           {{"deviceId", k.id}, {"signature", podpisz(k, "KELVRA-AXO-WS-V1\n" + n + "\n" + k.id)}}}}
                                .dump()));
      // read appends to the buffer, so the challenge has to go before the next message can be
      // parsed on its own.
      b.clear();
      ws->read(b);
      // Any other answer ends the opening stage; the connections made so far are still checked for
      // heartbeats.
      if (nlohmann::json::parse(beast::buffers_to_string(b.data()))["type"] != "stream.ready") {
        break;
      }
      ++gotowe;
      gniazda.push_back(std::move(ws));
    } catch (const std::exception& e) {
      std::cerr << "połączenie " << i << ": " << e.what() << "\n";
      break;
    }
  }
  // Every connection must see a heartbeat within two intervals.
  std::this_thread::sleep_for(std::chrono::seconds(2 * puls));
  int z_pulsem = 0;
  for (auto& ws : gniazda) {
    try {
      beast::get_lowest_layer(*ws).expires_after(std::chrono::seconds(puls + 2));
      beast::flat_buffer b;
      // Takes one message per connection, which may have been waiting since the sleep; the
      // connection counts only if this message is a heartbeat.
      ws->read(b);
      if (nlohmann::json::parse(beast::buffers_to_string(b.data()))["type"] == "system.heartbeat") {
        ++z_pulsem;
      }
    } catch (const std::exception&) {
    }
  }
  std::cout
      << nlohmann::json{{"otwarte", liczba}, {"gotowe", gotowe}, {"z_pulsem", z_pulsem}}.dump()
      << std::endl;
  // Compared with the number asked for, so a run that stopped opening at 60 of 100 returns 1 even
  // if those 60 all had a heartbeat.
  return z_pulsem == liczba ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (sodium_init() < 0) return 1;
  const std::vector<std::string> a(argv + 1, argv + argc);
  try {
    // Six arguments are the mode and its five values. A number that cannot be parsed throws and
    // ends with 1, while a wrong mode or count falls through to the usage text and 2.
    if (a.size() == 6 && a[0] == "zadania") {
      return zadania(a[1], a[2], a[3], std::stod(a[4]), std::stoi(a[5]));
    }
    if (a.size() == 6 && a[0] == "polaczenia") {
      return polaczenia(a[1], a[2], a[3], std::stoi(a[4]), std::stoi(a[5]));
    }
  } catch (const std::exception& e) {
    std::cerr << "rdzen_obciazenie: " << e.what() << "\n";
    return 1;
  }
  std::cerr << "użycie: rdzen_obciazenie zadania HOST PORT KOD SEKUNDY WATKI\n"
               "        rdzen_obciazenie polaczenia HOST PORT KOD LICZBA PULS_SEKUNDY\n";
  return 2;
}
