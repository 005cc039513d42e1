/*
 * Authenticates requests by an Ed25519 signature over a text that client and core each build for
 * themselves. The order of steps matters: the form of timestamp and nonce first, then the
 * signature under the right key, and only then the writes, so a request with a bad signature
 * changes no table. Ordinary and registration requests spend their nonces in the same table.
 * Refusals leave as BladApi, and a normal return from either full check means that the nonce is
 * now spent.
 */
#include "serwer/podpisy.hpp"

#include <sodium.h>

#include "obsluga.hpp"
#include "serwer/narzedzia.hpp"

namespace axo::rdzen {

namespace {
// Shortest gap, in seconds, between two stored activity times of one device.
constexpr std::int64_t kOdstepZapisuAktywnosci = 30;

[[noreturn]] void nieautoryzowane(std::string wiadomosc) {
  throw BladApi(401, "E_UNAUTHORIZED", std::move(wiadomosc));
}

// Lets through 16 to 128 ASCII letters, digits, '-' or '_'. As no newline can occur, a nonce
// cannot spill into the next line of the signed text.
bool znaki_nonce(std::string_view nonce) {
  if (nonce.size() < 16 || nonce.size() > 128) return false;
  for (const char z : nonce) {
    const bool dozwolony = (z >= 'A' && z <= 'Z') || (z >= 'a' && z <= 'z') ||
                           (z >= '0' && z <= '9') || z == '-' || z == '_';
    if (!dozwolony) return false;
  }
  return true;
}
}  // namespace

// One field per line, in an order the signer must match byte for byte. The body enters as its
// hash, so its own newlines cannot shift the lines. No newline follows the last field.
std::string tekst_zadania(std::string_view metoda, std::string_view cel, std::string_view cialo,
                          std::string_view znacznik_czasu, std::string_view nonce,
                          std::string_view urzadzenie) {
  std::string tekst = "KELVRA-AXO-V1\n";
  tekst.append(metoda).append("\n");
  tekst.append(cel).append("\n");
  tekst.append(sha256_hex(cialo)).append("\n");
  tekst.append(znacznik_czasu).append("\n");
  tekst.append(nonce).append("\n");
  tekst.append(urzadzenie);
  return tekst;
}

// The first line differs from the one in tekst_zadania, so a signature made for a challenge cannot
// pass as one for a request.
std::string tekst_wyzwania(std::string_view nonce, std::string_view urzadzenie) {
  std::string tekst = "KELVRA-AXO-WS-V1\n";
  tekst.append(nonce).append("\n").append(urzadzenie);
  return tekst;
}

bool podpis_poprawny(std::string_view tekst, std::string_view podpis_base64,
                     std::string_view klucz_base64) {
  const auto podpis = z_base64_standard(podpis_base64);
  const auto klucz = z_base64_standard(klucz_base64);
  // libsodium reads fixed lengths through the bare pointers, 64 bytes of signature and 32 of key,
  // so both sizes must be right before the call.
  if (!podpis || !klucz || podpis->size() != crypto_sign_BYTES ||
      klucz->size() != crypto_sign_PUBLICKEYBYTES) {
    return false;
  }
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(podpis->data()),
                                     reinterpret_cast<const unsigned char*>(tekst.data()),
                                     tekst.size(),
                                     reinterpret_cast<const unsigned char*>(klucz->data())) == 0;
}

std::int64_t Weryfikator::sprawdz_znacznik(const NaglowkiPodpisu& naglowki, std::int64_t teraz) {
  if (naglowki.znacznik_czasu.empty() || naglowki.nonce.empty() || naglowki.podpis.empty()) {
    nieautoryzowane("Brak nagłówków podpisu żądania.");
  }
  const std::string& z = naglowki.znacznik_czasu;
  // At most 12 digits keeps std::stoll below from overflowing. A leading zero is refused except in
  // "0" itself, so each number has one spelling.
  bool cyfry = z.size() <= 12 && (z.size() == 1 || z[0] != '0');
  for (const char c : z) cyfry = cyfry && c >= '0' && c <= '9';
  if (!cyfry) throw BladApi(400, "E_BAD_REQUEST", "Nieprawidłowy znacznik czasu żądania.");
  if (!znaki_nonce(naglowki.nonce)) {
    throw BladApi(400, "E_BAD_REQUEST", "Nieprawidłowy jednorazowy identyfikator żądania.");
  }
  const std::int64_t znacznik = std::stoll(z);
  if (znacznik < teraz - kOknoCzasuSekundy || znacznik > teraz + kOknoCzasuSekundy) {
    // A clock problem, not a forged request: answered so that the client does not drop its
    // pairing, and with the core's time in the Date header to realign with.
    throw BladApi(400, "E_BAD_REQUEST",
                  "Znacznik czasu żądania różni się od zegara rdzenia o więcej niż 300 s.");
  }
  return znacznik;
}

void Weryfikator::zuzyj_nonce(std::string_view urzadzenie, std::string_view nonce,
                              std::int64_t znacznik, std::int64_t teraz) {
  // Held until the changed-row count is read, so that no other holder of this lock can run a
  // statement between the insert and the count.
  std::lock_guard zamek(baza_.blokada());
  // Old rows are swept at most once a minute. A request stamped 1000 is accepted up to 1300; its
  // row gets wygasa 1301 and can go from 1302 on.
  if (teraz - ostatnie_czyszczenie_ >= 60) {
    baza_.wykonaj("DELETE FROM uzyte_nonce WHERE wygasa < ?", {teraz});
    ostatnie_czyszczenie_ = teraz;
  }
  // Kept until the request's timestamp leaves the window: after that the timestamp alone
  // refuses it, also after a restart.
  baza_.wykonaj("INSERT OR IGNORE INTO uzyte_nonce (urzadzenie, nonce, wygasa) VALUES (?, ?, ?)",
                {std::string(urzadzenie), std::string(nonce), znacznik + kOknoCzasuSekundy + 1});
  if (baza_.zmienione_wiersze() == 0) {
    throw BladApi(409, "E_REPLAY", "To żądanie zostało już przetworzone.");
  }
}

Tozsamosc Weryfikator::sprawdz(std::string_view metoda, std::string_view cel,
                               std::string_view cialo, const NaglowkiPodpisu& naglowki,
                               std::int64_t teraz) {
  const std::int64_t znacznik = sprawdz_znacznik(naglowki, teraz);
  if (naglowki.urzadzenie.empty() || naglowki.urzadzenie.size() > 64) {
    nieautoryzowane("Brak identyfikatora urządzenia.");
  }
  std::string klucz;
  std::string poziom;
  bool odwolane = false;
  {
    std::lock_guard zamek(baza_.blokada());
    auto zapytanie =
        baza_.przygotuj("SELECT klucz_publiczny, poziom, odwolano FROM urzadzenia WHERE id = ?");
    zapytanie.wiaz(1, naglowki.urzadzenie);
    if (!zapytanie.krok()) nieautoryzowane("Nieznane urządzenie.");
    klucz = zapytanie.tekst(0);
    poziom = zapytanie.tekst(1);
    odwolane = !zapytanie.pusta(2);
  }
  const std::string tekst = tekst_zadania(metoda, cel, cialo, naglowki.znacznik_czasu,
                                          naglowki.nonce, naglowki.urzadzenie);
  if (!podpis_poprawny(tekst, naglowki.podpis, klucz)) {
    nieautoryzowane("Podpis żądania jest nieprawidłowy.");
  }
  // Told only after the signature holds, so a caller without the device's key does not learn of
  // the revocation.
  if (odwolane) {
    throw BladApi(401, "E_DEVICE_REVOKED", "Dostęp tego urządzenia został odwołany.");
  }
  zuzyj_nonce(naglowki.urzadzenie, naglowki.nonce, znacznik, teraz);
  odnotuj_aktywnosc(naglowki.urzadzenie, teraz);
  return {naglowki.urzadzenie, poziom};
}

void Weryfikator::sprawdz_rejestracje(std::string_view cel, std::string_view cialo,
                                      const NaglowkiPodpisu& naglowki,
                                      std::string_view klucz_base64, std::int64_t teraz) {
  const std::int64_t znacznik = sprawdz_znacznik(naglowki, teraz);
  // The fixed word stands where a device identifier otherwise would, here and in the nonce row, so
  // all registrations share one set of nonces.
  const std::string tekst = tekst_zadania("POST", cel, cialo, naglowki.znacznik_czasu,
                                          naglowki.nonce, kZnacznikRejestracji);
  if (!podpis_poprawny(tekst, naglowki.podpis, klucz_base64)) {
    nieautoryzowane("Podpis nie zgadza się z kluczem publicznym z żądania.");
  }
  zuzyj_nonce(kZnacznikRejestracji, naglowki.nonce, znacznik, teraz);
}

void Weryfikator::odnotuj_aktywnosc(const std::string& urzadzenie, std::int64_t teraz) {
  {
    std::lock_guard zamek(aktywnosc_blokada_);
    // A device not seen since the start gets 0 here, so its first request is written. After a
    // write at 1000, a request at 1029 is skipped and one at 1030 is written. The time is set
    // before the lock is released, so of two simultaneous requests only one writes.
    auto& ostatnio = ostatnio_zapisane_[urzadzenie];
    if (teraz - ostatnio < kOdstepZapisuAktywnosci) return;
    ostatnio = teraz;
  }
  baza_.wykonaj("UPDATE urzadzenia SET ostatnio = ? WHERE id = ?", {teraz, urzadzenie});
}

}  // namespace axo::rdzen
