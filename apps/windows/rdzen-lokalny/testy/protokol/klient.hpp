#pragma once
// A client of the local core for the protocol tests: starts a real server process, pairs
// devices with their own Ed25519 keys and talks HTTP, WebSocket and event streams to it.

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace axo::rdzen::testy {

// A temporary data directory, removed at the end.
class KatalogTymczasowy {
 public:
  KatalogTymczasowy();
  ~KatalogTymczasowy();
  const std::filesystem::path& sciezka() const { return sciezka_; }

 private:
  std::filesystem::path sciezka_;
};

struct WynikPolecenia {
  int kod = -1;
  std::string wyjscie;
};

// Runs `rdzen-lokalny` with the arguments and waits for it.
WynikPolecenia uruchom_polecenie(const std::vector<std::string>& argumenty);

// `rdzen-lokalny serwuj --port 0 --dane DIR` running in the background.
class ProcesRdzenia {
 public:
  explicit ProcesRdzenia(const std::filesystem::path& katalog,
                         std::vector<std::string> dodatkowe = {});
  ~ProcesRdzenia();
  ProcesRdzenia(const ProcesRdzenia&) = delete;
  ProcesRdzenia& operator=(const ProcesRdzenia&) = delete;

  const std::string& host() const { return host_; }
  const std::string& port() const { return port_; }
  const std::string& adres() const { return adres_; }
  // Sends SIGTERM and answers the exit status.
  int zatrzymaj();

 private:
  pid_t pid_ = -1;
  std::string adres_;
  std::string host_;
  std::string port_;
};

struct Odpowiedz {
  unsigned status = 0;
  std::map<std::string, std::string> naglowki;  // lower-case names
  std::string cialo;
  nlohmann::json json() const;
};

// Sends one request on a new connection; the headers are sent as given.
Odpowiedz wyslij_http(const ProcesRdzenia& rdzen, const std::string& metoda, const std::string& cel,
                      const std::string& cialo,
                      const std::vector<std::pair<std::string, std::string>>& naglowki);

// Sends raw bytes and reads what comes back until the peer closes (or the time runs out).
std::string wyslij_surowe(const ProcesRdzenia& rdzen, const std::string& bajty);

std::int64_t teraz();
std::string nowy_nonce();
std::string sha256_hex(const std::string& dane);

// An Ed25519 key pair and, once paired, the device identifier.
class Urzadzenie {
 public:
  Urzadzenie();
  std::string klucz_publiczny() const;  // standard Base64
  std::string podpisz(const std::string& tekst) const;
  std::string id;
  std::string poziom;

 private:
  std::vector<unsigned char> publiczny_;
  std::vector<unsigned char> prywatny_;
};

std::string tekst_zadania(const std::string& metoda, const std::string& cel,
                          const std::string& cialo, const std::string& znacznik,
                          const std::string& nonce, const std::string& urzadzenie);

struct Podpis {
  std::string znacznik;
  std::string nonce;
  std::string podpis;
};
Podpis podpisz_zadanie(const Urzadzenie& u, const std::string& metoda, const std::string& cel,
                       const std::string& cialo, std::optional<std::int64_t> znacznik = {},
                       std::optional<std::string> nonce = {});
std::vector<std::pair<std::string, std::string>> naglowki_podpisu(const Urzadzenie& u,
                                                                  const Podpis& p);

// A signed request from the device.
Odpowiedz podpisane(const ProcesRdzenia& rdzen, const Urzadzenie& u, const std::string& metoda,
                    const std::string& cel, const std::string& cialo = "");

// `rdzen-lokalny paruj` for the server's data directory.
std::string nowy_kod(const std::filesystem::path& katalog, const std::string& poziom = "full");

// Registers the device with a code (signed with the "register" marker under its own key).
Odpowiedz zarejestruj(const ProcesRdzenia& rdzen, const Urzadzenie& u, const std::string& kod,
                      const std::string& nazwa = "Komputer testowy");

// A paired device, ready for signed requests.
Urzadzenie sparowane(const ProcesRdzenia& rdzen, const std::filesystem::path& katalog,
                     const std::string& poziom = "full");

// A WebSocket connection to /ws with a read time limit.
class KlientWs {
 public:
  explicit KlientWs(const ProcesRdzenia& rdzen);
  // The next frame as JSON; nullopt when the socket closed (see kod_zamkniecia) or time ran out.
  std::optional<nlohmann::json> odbierz(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // The next frame of one of the types, skipping heartbeats and others.
  std::optional<nlohmann::json> odbierz_typ(
      const std::string& typ, std::chrono::milliseconds limit = std::chrono::seconds(10));
  void wyslij(const nlohmann::json& ramka);
  // Answers the challenge as the device (optionally with a resume position).
  void uwierzytelnij(const Urzadzenie& u, std::optional<std::int64_t> ostatni = {});
  bool zamkniety() const { return zamkniety_; }
  int kod_zamkniecia() const { return kod_zamkniecia_; }
  std::string nonce_wyzwania;

 private:
  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  bool zamkniety_ = false;
  int kod_zamkniecia_ = 0;
};

// An event stream read from a raw socket: parses id/data blocks as they arrive.
class KlientSse {
 public:
  KlientSse(const ProcesRdzenia& rdzen, const Urzadzenie& u,
            std::optional<std::int64_t> ostatni = {});
  unsigned status() const { return status_; }
  // The next event {id (or -1), data as JSON}; nullopt when the stream ended or time ran out.
  struct Zdarzenie {
    std::int64_t id = -1;
    nlohmann::json dane;
  };
  std::optional<Zdarzenie> odbierz(std::chrono::milliseconds limit = std::chrono::seconds(10));
  std::optional<Zdarzenie> odbierz_typ(const std::string& typ,
                                       std::chrono::milliseconds limit = std::chrono::seconds(10));
  bool zakonczony() const { return zakonczony_; }
  std::string cialo_bledu;

 private:
  bool doczytaj(std::chrono::steady_clock::time_point termin);
  boost::asio::io_context io_;
  boost::beast::tcp_stream strumien_;
  std::string bufor_;  // raw bytes after the header, still chunk-encoded
  std::string tresc_;  // decoded body not yet split into events
  unsigned status_ = 0;
  bool zakonczony_ = false;
};

}  // namespace axo::rdzen::testy
