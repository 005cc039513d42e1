#pragma once
// Paired devices and one-time pairing codes.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "baza.hpp"
#include "obsluga.hpp"
#include "serwer/podpisy.hpp"

namespace axo::rdzen {

inline constexpr std::int64_t kWaznoscKoduSekundy = 600;

// Creates the server's own tables (devices, pairing codes, spent nonces, events, conversations).
void utworz_schemat_serwera(Baza& baza);

// Whitespace and "-" removed, capitals; nullopt unless exactly 10 characters A–Z/0–9 remain.
std::optional<std::string> normalizuj_kod(std::string_view kod);

// A new one-time code for the access level "full" or "browser"; stored, valid 10 minutes.
std::string utworz_kod_parowania(Baza& baza, std::string_view poziom, std::int64_t teraz);

// Marks a device revoked; false when no such device exists. Revoking again keeps the first time.
bool odwolaj_urzadzenie(Baza& baza, std::string_view urzadzenie, std::int64_t teraz);

// The registration of a new device: body checks, proof of possession, code, rate limit.
class Rejestracja {
 public:
  Rejestracja(Baza& baza, Weryfikator& weryfikator) : baza_(baza), weryfikator_(weryfikator) {}

  // Answers {deviceId, level, …}; throws BladApi. `nadawca` identifies the peer for the limit.
  nlohmann::json zarejestruj(std::string_view cel, std::string_view cialo,
                             const NaglowkiPodpisu& naglowki, const std::string& nadawca,
                             std::int64_t teraz);

  static constexpr int kLimitProb = 5;           // wrong codes …
  static constexpr std::int64_t kOknoProb = 60;  // … within this many seconds

 private:
  bool zablokowany(const std::string& nadawca, std::int64_t teraz);
  void odnotuj_pomylke(const std::string& nadawca, std::int64_t teraz);

  Baza& baza_;
  Weryfikator& weryfikator_;
  std::mutex blokada_;
  std::map<std::string, std::deque<std::int64_t>> pomylki_;
};

// GET /api/urzadzenia
void zarejestruj_trasy_urzadzen(std::vector<Trasa>& trasy, Baza& baza);

}  // namespace axo::rdzen
