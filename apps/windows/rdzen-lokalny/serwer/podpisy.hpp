#pragma once
// Verification of signed requests: the request text is rebuilt from what arrived and checked
// under the stored public key of the device, inside a time window, with a one-time nonce.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "baza.hpp"

namespace axo::rdzen {

inline constexpr std::int64_t kOknoCzasuSekundy = 300;
inline constexpr std::string_view kZnacznikRejestracji = "register";

std::string tekst_zadania(std::string_view metoda, std::string_view cel, std::string_view cialo,
                          std::string_view znacznik_czasu, std::string_view nonce,
                          std::string_view urzadzenie);
std::string tekst_wyzwania(std::string_view nonce, std::string_view urzadzenie);

// Ed25519 check of `tekst` under a 32-byte key given in standard Base64.
bool podpis_poprawny(std::string_view tekst, std::string_view podpis_base64,
                     std::string_view klucz_base64);

// The signature headers of one request as they arrived (empty when absent).
struct NaglowkiPodpisu {
  std::string znacznik_czasu;
  std::string nonce;
  std::string podpis;
  std::string urzadzenie;
};

struct Tozsamosc {
  std::string urzadzenie;
  std::string poziom;
};

class Weryfikator {
 public:
  explicit Weryfikator(Baza& baza) : baza_(baza) {}

  // Checks a signed request and answers the device it speaks for; throws BladApi otherwise.
  Tozsamosc sprawdz(std::string_view metoda, std::string_view cel, std::string_view cialo,
                    const NaglowkiPodpisu& naglowki, std::int64_t teraz);

  // Checks the registration request's signature under the key from its body (proof of
  // possession) and spends its nonce; throws BladApi otherwise.
  void sprawdz_rejestracje(std::string_view cel, std::string_view cialo,
                           const NaglowkiPodpisu& naglowki, std::string_view klucz_base64,
                           std::int64_t teraz);

  // Checks the timestamp and header forms; throws BladApi.
  static std::int64_t sprawdz_znacznik(const NaglowkiPodpisu& naglowki, std::int64_t teraz);

  // Records a nonce as spent; throws BladApi E_REPLAY when it was seen inside the window.
  void zuzyj_nonce(std::string_view urzadzenie, std::string_view nonce, std::int64_t znacznik,
                   std::int64_t teraz);

 private:
  void odnotuj_aktywnosc(const std::string& urzadzenie, std::int64_t teraz);

  Baza& baza_;
  std::mutex aktywnosc_blokada_;
  std::unordered_map<std::string, std::int64_t> ostatnio_zapisane_;
  std::int64_t ostatnie_czyszczenie_ = 0;
};

}  // namespace axo::rdzen
