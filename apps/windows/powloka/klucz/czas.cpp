#include "klucz/czas.hpp"

#include <ctime>
#include <limits>

#include "lib/stan.hpp"

namespace axo {

std::int64_t sekundy_systemowe() {
  timespec teraz{};
  if (clock_gettime(CLOCK_REALTIME, &teraz) != 0 || teraz.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(teraz.tv_sec);
}

std::int64_t znacznik_czasu(std::int64_t sekundy, std::int64_t przesuniecie) {
  if (sekundy < 0) sekundy = 0;
  std::int64_t wynik = 0;
  if (__builtin_add_overflow(sekundy, przesuniecie, &wynik)) {
    return przesuniecie > 0 ? std::numeric_limits<std::int64_t>::max() : 0;
  }
  return wynik < 0 ? 0 : wynik;
}

std::int64_t znacznik_czasu(const Stan& stan) {
  return znacznik_czasu(sekundy_systemowe(), stan.przesuniecie_zegara.load());
}

std::string czas_utc_tekst(std::int64_t sekundy) {
  const std::time_t t = static_cast<std::time_t>(sekundy);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char tekst[32];
  std::strftime(tekst, sizeof tekst, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return tekst;
}

}  // namespace axo
