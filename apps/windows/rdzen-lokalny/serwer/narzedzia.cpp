/*
 * Small helpers for time, text and encoding: UTC timestamps, SHA-256, base64, random tokens,
 * percent decoding and work on UTF-8 text. The hashing, encoding and random functions go through
 * libsodium, and the ones that call it directly first make sure it is initialised. Decoders answer
 * malformed input with nullopt instead of throwing. Apart from that one-time initialisation no
 * state is shared between calls.
 */
#include "serwer/narzedzia.hpp"

#include <sodium.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace axo::rdzen {

namespace {
struct InicjalizacjaSodium {
  InicjalizacjaSodium() {
    // Only a negative result is a failure; sodium_init returns 1 when the library was already
    // initialised.
    if (sodium_init() < 0) throw std::runtime_error("libsodium: inicjalizacja nieudana");
  }
};
// A local static is initialised once even when several threads arrive together. If the constructor
// throws, the next call tries again.
void upewnij_sodium() { static const InicjalizacjaSodium raz; }

// gmtime_r fills the caller's own structure, whereas gmtime shares one static result between
// threads.
std::tm utc(std::int64_t sekundy) {
  const std::time_t t = static_cast<std::time_t>(sekundy);
  std::tm wynik{};
  gmtime_r(&t, &wynik);
  return wynik;
}
}  // namespace

std::int64_t teraz_sekundy() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t teraz_milisekundy() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string czas_iso(std::int64_t sekundy) {
  const std::tm t = utc(sekundy);
  char bufor[32];
  std::strftime(bufor, sizeof bufor, "%Y-%m-%dT%H:%M:%SZ", &t);
  return bufor;
}

std::string czas_iso_ms(std::int64_t milisekundy) {
  std::int64_t sekundy = milisekundy / 1000;
  std::int64_t reszta = milisekundy % 1000;
  // Division truncates toward zero, so times before 1970 need a borrow: -1 ms gives second 0 and
  // remainder -1, corrected to second -1 and 999, which prints as 1969-12-31T23:59:59.999Z.
  if (reszta < 0) {
    reszta += 1000;
    sekundy -= 1;
  }
  const std::tm t = utc(sekundy);
  char bufor[40];
  std::strftime(bufor, sizeof bufor, "%Y-%m-%dT%H:%M:%S", &t);
  char wynik[48];
  std::snprintf(wynik, sizeof wynik, "%s.%03dZ", bufor, static_cast<int>(reszta));
  return wynik;
}

std::string data_http(std::int64_t sekundy) {
  // Fixed English names: strftime's %a and %b follow the locale.
  static constexpr std::array<const char*, 7> dni{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> miesiace{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // tm_wday counts from Sunday as 0 and tm_mon from January as 0, matching the tables. For 0
  // seconds the result is "Thu, 01 Jan 1970 00:00:00 GMT".
  const std::tm t = utc(sekundy);
  char bufor[40];
  std::snprintf(bufor, sizeof bufor, "%s, %02d %s %04d %02d:%02d:%02d GMT", dni[t.tm_wday],
                t.tm_mday, miesiace[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return bufor;
}

std::string sha256_hex(std::string_view dane) {
  upewnij_sodium();
  unsigned char skrot[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(skrot, reinterpret_cast<const unsigned char*>(dane.data()), dane.size());
  // Two digits per byte and the terminating zero: 32 bytes make 64 lower-case digits.
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, skrot, sizeof skrot);
  return hex;
}

namespace {
std::string base64(std::string_view dane, int wariant) {
  upewnij_sodium();
  // The encoded length from libsodium includes the terminating zero, which sodium_bin2base64
  // writes.
  std::string wynik(sodium_base64_encoded_len(dane.size(), wariant), '\0');
  sodium_bin2base64(wynik.data(), wynik.size(), reinterpret_cast<const unsigned char*>(dane.data()),
                    dane.size(), wariant);
  wynik.resize(wynik.size() - 1);  // the terminating zero
  return wynik;
}
}  // namespace

std::string base64_standard(std::string_view dane) {
  return base64(dane, sodium_base64_VARIANT_ORIGINAL);
}

std::string base64_url(std::string_view dane) {
  return base64(dane, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

std::optional<std::string> z_base64_standard(std::string_view tekst) {
  upewnij_sodium();
  // Decoded data is never longer than its base64 text, so this size is enough; the real length is
  // set after decoding.
  std::string wynik(tekst.size(), '\0');
  std::size_t dlugosc = 0;
  const char* koniec = nullptr;
  // Given an end pointer, libsodium stops at the first character it cannot use and may still
  // report success. Comparing koniec with the end of the text refuses such leftovers, a trailing
  // newline for example.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(wynik.data()), wynik.size(), tekst.data(),
                        tekst.size(), nullptr, &dlugosc, &koniec,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      koniec != tekst.data() + tekst.size()) {
    return std::nullopt;
  }
  wynik.resize(dlugosc);
  return wynik;
}

// bajty is the amount of randomness, not the length of the text: 24 bytes become 32 characters.
std::string losowy_token(std::size_t bajty) {
  upewnij_sodium();
  std::string surowe(bajty, '\0');
  randombytes_buf(surowe.data(), surowe.size());
  return base64_url(surowe);
}

// Appends 24 hexadecimal digits from 12 random bytes to the prefix and a dash.
std::string losowy_identyfikator(std::string_view przedrostek) {
  upewnij_sodium();
  unsigned char surowe[12];
  randombytes_buf(surowe, sizeof surowe);
  char hex[sizeof surowe * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, surowe, sizeof surowe);
  return std::string(przedrostek) + "-" + hex;
}

// Decodes in a single pass, so a byte that came from an escape is not examined again: "%2B" stays
// a plus even when plus_to_spacja is set.
std::optional<std::string> dekoduj_procenty(std::string_view tekst, bool plus_to_spacja) {
  auto cyfra = [](char z) -> int {
    if (z >= '0' && z <= '9') return z - '0';
    if (z >= 'a' && z <= 'f') return z - 'a' + 10;
    if (z >= 'A' && z <= 'F') return z - 'A' + 10;
    return -1;
  };
  std::string wynik;
  wynik.reserve(tekst.size());
  for (std::size_t i = 0; i < tekst.size(); ++i) {
    const char z = tekst[i];
    if (z == '%') {
      // Both digits must exist: for "%41" the last index is 2 and the size 3, which passes, while
      // "%4" is refused.
      if (i + 2 >= tekst.size()) return std::nullopt;
      const int a = cyfra(tekst[i + 1]);
      const int b = cyfra(tekst[i + 2]);
      if (a < 0 || b < 0) return std::nullopt;
      wynik.push_back(static_cast<char>(a * 16 + b));
      i += 2;
    } else if (z == '+' && plus_to_spacja) {
      wynik.push_back(' ');
    } else {
      wynik.push_back(z);
    }
  }
  // Checked on the whole result, because one character may come from several escapes: "%C5%82" is
  // the single letter ł.
  if (!poprawne_utf8(wynik)) return std::nullopt;
  return wynik;
}

// Reads the length of each sequence from its lead byte, rebuilds the code point and then checks
// its range. C0 80 is well formed bit by bit but yields 0 from two bytes, so it is refused. Empty
// text is valid.
bool poprawne_utf8(std::string_view tekst) {
  std::size_t i = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(tekst.data());
  const std::size_t n = tekst.size();
  while (i < n) {
    const unsigned char c = b[i];
    std::size_t dalsze = 0;
    std::uint32_t punkt = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      dalsze = 1;
      punkt = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      dalsze = 2;
      punkt = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      dalsze = 3;
      punkt = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes would be read.
    if (i + dalsze >= n) return false;
    for (std::size_t k = 1; k <= dalsze; ++k) {
      if ((b[i + k] & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
      // sign.
      punkt = (punkt << 6) | (b[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((dalsze == 1 && punkt < 0x80) || (dalsze == 2 && punkt < 0x800) ||
        (dalsze == 3 && punkt < 0x10000) || punkt > 0x10FFFF ||
        (punkt >= 0xD800 && punkt <= 0xDFFF)) {
      return false;
    }
    i += dalsze + 1;
  }
  return true;
}

// Counts code points by skipping continuation bytes, so ł counts once though it has two bytes. The
// result is meaningful only for valid UTF-8.
std::size_t liczba_znakow(std::string_view tekst) {
  std::size_t ile = 0;
  for (const char z : tekst) {
    if ((static_cast<unsigned char>(z) & 0xC0) != 0x80) ++ile;
  }
  return ile;
}

std::string poczatek_znakow(std::string_view tekst, std::size_t ile) {
  std::size_t znaki = 0;
  for (std::size_t i = 0; i < tekst.size(); ++i) {
    if ((static_cast<unsigned char>(tekst[i]) & 0xC0) != 0x80) {
      // Cuts where the next character starts, so no character is split: "łód" with ile 2 stops at
      // byte 4 and gives "łó". Text with no more than ile characters is returned whole.
      if (znaki == ile) return std::string(tekst.substr(0, i));
      ++znaki;
    }
  }
  return std::string(tekst);
}

// Strips ASCII white space only, so a no-break space stays. Text made up of white space alone
// gives an empty string.
std::string przytnij(std::string_view tekst) {
  const auto bialy = [](char z) {
    return z == ' ' || z == '\t' || z == '\n' || z == '\r' || z == '\f' || z == '\v';
  };
  std::size_t a = 0;
  std::size_t b = tekst.size();
  while (a < b && bialy(tekst[a])) ++a;
  while (b > a && bialy(tekst[b - 1])) --b;
  return std::string(tekst.substr(a, b - a));
}

}  // namespace axo::rdzen
