#pragma once
// The local core's server: HTTP/1.1, WebSocket and Server-Sent Events on one port, plus an
// administration endpoint on loopback.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

namespace axo::rdzen {

inline constexpr const char* kWersjaRdzenia = "0.1.3";
inline constexpr const char* kPlikAdministracji = "administracja.json";
inline constexpr const char* kPlikBazy = "rdzen.sqlite";

struct UstawieniaSerwera {
  std::string adres = "127.0.0.1";
  unsigned short port = 8787;
  std::filesystem::path katalog;
  std::chrono::seconds puls{15};
  std::size_t maks_polaczen = 512;
  std::chrono::milliseconds odstep_fragmentow{125};
  std::size_t bufor_zdarzen = 1000;  // events kept for resumption
};

// Serves until SIGINT or SIGTERM; prints the address line once listening. Answers the exit code.
int serwuj(const UstawieniaSerwera& ustawienia);

// Creates the data directory (owner only) when missing.
void przygotuj_katalog(const std::filesystem::path& katalog);

}  // namespace axo::rdzen
