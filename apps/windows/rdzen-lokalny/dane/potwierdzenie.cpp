/*
 * Checks that a registered, unrevoked device signed a particular action with its Ed25519 key. The
 * checks run from cheap to costly: the shape of the confirmation, its time, the signature's
 * length, the device's key from the database, and finally the signature over a text rebuilt from
 * the server's own view of the action. Each refusal is thrown as a 403 error, so a normal return
 * means the confirmation was accepted.
 */
#include "potwierdzenie.hpp"

#include <sodium.h>

#include <array>
#include <vector>

#include "kanoniczny_json.hpp"
#include "obsluga.hpp"

namespace axo::rdzen::dane {

namespace {

[[noreturn]] void wymagane(const std::string& wiadomosc) {
  throw BladApi(403, "E_CONFIRMATION_REQUIRED", wiadomosc);
}

std::string sha256_hex(const std::string& tekst) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> skrot{};
  crypto_hash_sha256(skrot.data(), reinterpret_cast<const unsigned char*>(tekst.data()),
                     tekst.size());
  std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), skrot.data(), skrot.size());
  return hex.data();
}

std::vector<unsigned char> z_base64(const std::string& tekst) {
  // Decoded base64 is never longer than its text, so this size is enough; it is trimmed
  // afterwards.
  std::vector<unsigned char> wynik(tekst.size());
  std::size_t dlugosc = 0;
  if (sodium_base642bin(wynik.data(), wynik.size(), tekst.data(), tekst.size(), nullptr, &dlugosc,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    // Malformed input gives an empty vector, which the callers' length checks then refuse.
    return {};
  }
  wynik.resize(dlugosc);
  return wynik;
}

}  // namespace

// Five parts joined by line feeds, with none at the end. The device must build the same bytes, so
// the order, the separators and the canonical form of tresc cannot change on one side alone.
std::string tekst_potwierdzenia(const std::string& urzadzenie, const std::string& czynnosc,
                                const nlohmann::json& tresc, std::int64_t podpisano) {
  return "KELVRA-AXO-CONFIRM-V1\n" + urzadzenie + "\n" + czynnosc + "\n" +
         sha256_hex(kanoniczny_json(tresc)) + "\n" + std::to_string(podpisano);
}

void sprawdz_potwierdzenie(Baza& baza, const std::string& urzadzenie, const std::string& czynnosc,
                           const nlohmann::json& tresc, const nlohmann::json& potwierdzenie,
                           std::int64_t teraz) {
  if (!potwierdzenie.is_object()) wymagane("Zapis wymaga potwierdzenia kluczem urządzenia.");
  const auto metoda = potwierdzenie.find("method");
  const auto podpisano = potwierdzenie.find("signedAt");
  const auto podpis = potwierdzenie.find("signature");
  if (metoda == potwierdzenie.end() || !metoda->is_string() || metoda->empty() ||
      podpisano == potwierdzenie.end() || !podpisano->is_number_integer() ||
      podpis == potwierdzenie.end() || !podpis->is_string()) {
    wymagane("Potwierdzenie jest niekompletne.");
  }
  const auto chwila = podpisano->get<std::int64_t>();
  // The window reaches both ways to allow for clock differences, and its edges still pass.
  if (chwila < 0 || chwila > teraz + kOknoPotwierdzenia || chwila < teraz - kOknoPotwierdzenia) {
    wymagane("Potwierdzenie wygasło. Potwierdź zapis ponownie.");
  }
  const auto bajty_podpisu = z_base64(podpis->get<std::string>());
  // The verify call takes no lengths for the signature or the key, so both sizes must be checked
  // before it.
  if (bajty_podpisu.size() != crypto_sign_BYTES)
    wymagane("Podpis potwierdzenia jest nieprawidłowy.");

  std::string klucz_publiczny;
  {
    // The inner block releases the statement and the lock before the signature is computed over.
    std::lock_guard zamek(baza.blokada());
    auto zapytanie =
        baza.przygotuj("SELECT klucz_publiczny FROM urzadzenia WHERE id = ? AND odwolano IS NULL");
    zapytanie.wiaz(1, urzadzenie);
    if (!zapytanie.krok()) wymagane("Urządzenie nie może potwierdzać działań.");
    klucz_publiczny = zapytanie.tekst(0);
  }
  const auto bajty_klucza = z_base64(klucz_publiczny);
  if (bajty_klucza.size() != crypto_sign_PUBLICKEYBYTES) {
    wymagane("Urządzenie nie może potwierdzać działań.");
  }
  // Uses the caller's device, action and content, so a signature made for any other action or
  // content does not match.
  const auto tekst = tekst_potwierdzenia(urzadzenie, czynnosc, tresc, chwila);
  if (crypto_sign_verify_detached(bajty_podpisu.data(),
                                  reinterpret_cast<const unsigned char*>(tekst.data()),
                                  tekst.size(), bajty_klucza.data()) != 0) {
    wymagane("Podpis potwierdzenia jest nieprawidłowy.");
  }
}

}  // namespace axo::rdzen::dane
