/*
 * Adapts libsodium's C calls to C++ values, turning its status codes into exceptions or nullopt
 * and cutting off the NUL its text encoders append. The encoders, the decoder, the hash and the
 * key constructor first call zapewnij_sodium, so no caller has to initialise the library. Decoded
 * bytes and the expanded secret key live in BezpiecznyBufor, which wipes them.
 */
#include "klucz/kryptografia.hpp"

#include <sodium.h>

#include <mutex>
#include <stdexcept>

#include "platforma/zegar_i_losowosc.hpp"

namespace axo {

void zapewnij_sodium() {
  static std::once_flag flaga;
  static bool gotowe = false;
  // sodium_init returns 1 when the library was already initialised, so only a negative result is a
  // failure. The outcome is kept, and after a failure each later call throws too.
  std::call_once(flaga, [] { gotowe = sodium_init() >= 0; });
  if (!gotowe) throw std::runtime_error("libsodium nie działa");
}

namespace {

std::string koduj(std::span<const std::uint8_t> bajty, int wariant) {
  zapewnij_sodium();
  // The length from libsodium includes the NUL: 32 bytes in the padded variant need 45, and the
  // result is cut to 44 characters.
  std::string wynik(sodium_base64_encoded_len(bajty.size(), wariant), '\0');
  sodium_bin2base64(wynik.data(), wynik.size(), bajty.data(), bajty.size(), wariant);
  wynik.resize(wynik.size() - 1);  // the terminating NUL written by libsodium
  return wynik;
}

}  // namespace

std::string base64(std::span<const std::uint8_t> bajty) {
  return koduj(bajty, sodium_base64_VARIANT_ORIGINAL);
}

std::string base64_url(std::span<const std::uint8_t> bajty) {
  return koduj(bajty, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

std::optional<BezpiecznyBufor> base64_dekoduj(std::string_view tekst) {
  zapewnij_sodium();
  // Padded Base64 is always a whole number of 4-character groups; libsodium checks the rest
  // (alphabet, padding, zero trailing bits) when it is given no characters to ignore.
  if (tekst.size() % 4 != 0) return std::nullopt;
  // This is an upper bound that ignores padding: 44 characters reserve 33 bytes, and a 32-byte
  // seed is then trimmed by skroc.
  BezpiecznyBufor bufor(tekst.size() / 4 * 3);
  std::size_t dlugosc = 0;
  // An empty text decodes to an empty buffer, not to nullopt.
  if (bufor.size() == 0) return bufor;
  // With a null end pointer libsodium fails on unread trailing characters instead of reporting
  // where it stopped.
  if (sodium_base642bin(bufor.data(), bufor.size(), tekst.data(), tekst.size(), nullptr, &dlugosc,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  bufor.skroc(dlugosc);
  return bufor;
}

std::string sha256_hex(std::string_view bajty) {
  zapewnij_sodium();
  std::array<unsigned char, crypto_hash_sha256_BYTES> skrot{};
  crypto_hash_sha256(skrot.data(), reinterpret_cast<const unsigned char*>(bajty.data()),
                     bajty.size());
  std::string hex(skrot.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), skrot.data(), skrot.size());
  hex.pop_back();
  return hex;
}

void losowe_bajty(std::span<std::uint8_t> cel) {
  if (!platforma::losowe_bajty_systemu(cel)) {
    throw std::runtime_error("generator losowy systemu nie działa");
  }
}

KluczUrzadzenia::KluczUrzadzenia(std::span<const std::uint8_t> ziarno)
    : tajny_(crypto_sign_SECRETKEYBYTES) {
  zapewnij_sodium();
  // Checked here because libsodium receives a bare pointer and reads 32 bytes whatever the span's
  // size.
  if (ziarno.size() != crypto_sign_SEEDBYTES) {
    throw std::invalid_argument("ziarno klucza musi mieć 32 bajty");
  }
  crypto_sign_seed_keypair(publiczny_.data(), tajny_.data(), ziarno.data());
}

std::array<std::uint8_t, 64> KluczUrzadzenia::podpisz(std::string_view wiadomosc) const {
  std::array<std::uint8_t, 64> podpis{};
  crypto_sign_detached(podpis.data(), nullptr,
                       reinterpret_cast<const unsigned char*>(wiadomosc.data()), wiadomosc.size(),
                       tajny_.data());
  return podpis;
}

}  // namespace axo
