#pragma once
// What every connection of the server shares: storage, the event bus, verification, routes and
// limits.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "baza.hpp"
#include "obsluga.hpp"
#include "serwer/podpisy.hpp"
#include "serwer/rozmowy.hpp"
#include "serwer/szyna.hpp"
#include "serwer/urzadzenia.hpp"

namespace axo::rdzen {

struct Limity {
  std::size_t maks_cialo = 1024 * 1024;            // request body, bytes
  std::size_t maks_naglowki = 16 * 1024;           // request line and headers, bytes
  std::size_t maks_ramka_ws = 64 * 1024;           // incoming WebSocket message, bytes
  std::size_t maks_polaczen = 512;                 // open connections of every kind
  std::size_t maks_kolejka = 4096;                 // events queued for one slow stream
  std::chrono::seconds bezczynnosc{30};            // idle HTTP connection
  std::chrono::seconds czas_uwierzytelnienia{15};  // WebSocket challenge answer
  std::chrono::seconds puls{15};                   // system.heartbeat interval
};

struct Kontekst {
  Baza& baza;
  Szyna& szyna;
  Weryfikator& weryfikator;
  Rejestracja& rejestracja;
  Rozmowy& rozmowy;
  std::vector<Trasa> trasy;
  std::string token_administracji;
  Limity limity;
  std::atomic<std::size_t> polaczenia{0};
  // While false the realtime channels (WebSocket and event stream) refuse every connection:
  // a test's stand-in for a network that lets plain requests through but not long-lived ones.
  std::atomic<bool> kanaly_wlaczone{true};
};

// Counts one open connection for as long as it lives; handed on when a connection changes
// from HTTP to a realtime stream.
class BiletPolaczenia {
 public:
  explicit BiletPolaczenia(Kontekst& k) : k_(k) { ++k_.polaczenia; }
  BiletPolaczenia(const BiletPolaczenia&) = delete;
  BiletPolaczenia& operator=(const BiletPolaczenia&) = delete;
  ~BiletPolaczenia() { --k_.polaczenia; }

 private:
  Kontekst& k_;
};

// Reads a device's key, level and revocation for the realtime handshake.
struct KluczUrzadzenia {
  std::string klucz;
  std::string poziom;
  bool odwolane = false;
};
std::optional<KluczUrzadzenia> klucz_urzadzenia(Baza& baza, const std::string& urzadzenie);

}  // namespace axo::rdzen
