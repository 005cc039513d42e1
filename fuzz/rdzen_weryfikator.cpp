// The local core's request verifier under arbitrary requests. The bytes give the method, target,
// body and nonce (split at 0x00) and the timestamp's distance from the core's clock; the request
// is signed correctly by a registered device. Properties: it is accepted exactly when its
// timestamp is inside the window and its nonce is well formed and new; once accepted, its
// replay and the same signature over a changed method, target, body, timestamp or nonce are
// refused.

#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "baza.hpp"
#include "obsluga.hpp"
#include "serwer/narzedzia.hpp"
#include "serwer/podpisy.hpp"
#include "serwer/urzadzenia.hpp"

namespace {

using namespace axo::rdzen;

constexpr std::int64_t kTeraz = 1'800'000'000;
constexpr const char* kUrzadzenie = "urz-fuzz";

struct Swiat {
  Baza baza{":memory:"};
  Weryfikator weryfikator{baza};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> prywatny{};
  std::set<std::string> zuzyte;

  Swiat() {
    if (sodium_init() < 0) std::abort();
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publiczny{};
    crypto_sign_keypair(publiczny.data(), prywatny.data());
    utworz_schemat_serwera(baza);
    baza.wykonaj(
        "INSERT INTO urzadzenia (id, nazwa, typ, poziom, klucz_publiczny, utworzono) VALUES "
        "(?, 'fuzz', 'windows', 'full', ?, 0)",
        {std::string(kUrzadzenie),
         base64_standard(
             std::string_view(reinterpret_cast<const char*>(publiczny.data()), publiczny.size()))});
  }

  std::string podpisz(const std::string& tekst) const {
    std::array<unsigned char, crypto_sign_BYTES> podpis{};
    crypto_sign_detached(podpis.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(tekst.data()), tekst.size(),
                         prywatny.data());
    return base64_standard(
        std::string_view(reinterpret_cast<const char*>(podpis.data()), podpis.size()));
  }

  bool przyjete(std::string_view metoda, std::string_view cel, std::string_view cialo,
                const NaglowkiPodpisu& n) {
    try {
      weryfikator.sprawdz(metoda, cel, cialo, n, kTeraz);
      return true;
    } catch (const BladApi&) {
      return false;
    }
  }
};

bool dobry_nonce(std::string_view n) {
  if (n.size() < 16 || n.size() > 128) return false;
  for (const char z : n) {
    if (!((z >= 'A' && z <= 'Z') || (z >= 'a' && z <= 'z') || (z >= '0' && z <= '9') || z == '-' ||
          z == '_')) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dane, std::size_t rozmiar) {
  static Swiat swiat;
  if (rozmiar < 2) return 0;
  // Two bytes: the timestamp's distance from the clock, -400…+400 s.
  const int odstep = (dane[0] << 8 | dane[1]) % 801 - 400;
  const std::string_view reszta(reinterpret_cast<const char*>(dane + 2), rozmiar - 2);
  std::vector<std::string> pola;
  std::size_t poczatek = 0;
  while (pola.size() < 4) {
    const auto koniec = reszta.find('\0', poczatek);
    pola.emplace_back(
        reszta.substr(poczatek, koniec == std::string_view::npos ? koniec : koniec - poczatek));
    if (koniec == std::string_view::npos) break;
    poczatek = koniec + 1;
  }
  pola.resize(4);
  const std::string& metoda = pola[0];
  const std::string& cel = pola[1];
  const std::string& cialo = pola[2];
  const std::string& nonce = pola[3];

  NaglowkiPodpisu n;
  n.znacznik_czasu = std::to_string(kTeraz + odstep);
  n.nonce = nonce;
  n.urzadzenie = kUrzadzenie;
  n.podpis = swiat.podpisz(tekst_zadania(metoda, cel, cialo, n.znacznik_czasu, nonce, kUrzadzenie));

  const bool oczekiwane =
      odstep >= -300 && odstep <= 300 && dobry_nonce(nonce) && !swiat.zuzyte.contains(nonce);
  // Changed requests under the same signature, tried before and after it is accepted.
  const auto zmienione = [&] {
    NaglowkiPodpisu inny = n;
    inny.nonce = nonce + "A";
    NaglowkiPodpisu pozniej = n;
    pozniej.znacznik_czasu = std::to_string(kTeraz + odstep + (odstep > 0 ? -1 : 1));
    return swiat.przyjete(metoda + "X", cel, cialo, n) ||
           swiat.przyjete(metoda, cel + "x", cialo, n) ||
           swiat.przyjete(metoda, cel, cialo + " ", n) ||
           swiat.przyjete(metoda, cel, cialo, inny) || swiat.przyjete(metoda, cel, cialo, pozniej);
  };
  if (zmienione()) std::abort();
  if (swiat.przyjete(metoda, cel, cialo, n) != oczekiwane) std::abort();
  if (oczekiwane) {
    swiat.zuzyte.insert(nonce);
    if (swiat.przyjete(metoda, cel, cialo, n)) std::abort();  // a replay
    if (zmienione()) std::abort();
  }
  return 0;
}
