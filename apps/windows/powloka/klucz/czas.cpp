/*
 * Supplies the identity code with time in two forms: whole seconds corrected by the clock offset
 * kept in Stan, and a UTC text. The Stan overload only gathers clock and offset; the arithmetic
 * one clamps the sum.
 */
#include "klucz/czas.hpp"

#include <chrono>
#include <cstdio>
#include <limits>

#include "lib/stan.hpp"
#include "platforma/zegar_i_losowosc.hpp"

namespace axo {

std::int64_t sekundy_systemowe() { return platforma::sekundy_systemowe(); }

std::int64_t znacznik_czasu(std::int64_t sekundy, std::int64_t przesuniecie) {
  if (sekundy < 0) sekundy = 0;
  std::int64_t wynik = 0;
  // With sekundy at least 0 the sum can only overflow upwards, and then it saturates.
  if (__builtin_add_overflow(sekundy, przesuniecie, &wynik)) {
    return przesuniecie > 0 ? std::numeric_limits<std::int64_t>::max() : 0;
  }
  // For example, 100 seconds with an offset of -86400 gives -86300, returned as 0.
  return wynik < 0 ? 0 : wynik;
}

std::int64_t znacznik_czasu(const Stan& stan) {
  return znacznik_czasu(sekundy_systemowe(), stan.przesuniecie_zegara.load());
}

std::string czas_utc_tekst(std::int64_t sekundy) {
  using namespace std::chrono;
  const sys_seconds chwila{seconds{sekundy}};
  // floor rounds down even before 1970, so the time of day stays non-negative: -1 gives
  // 1969-12-31T23:59:59Z.
  const auto dzien = floor<days>(chwila);
  const year_month_day data{dzien};
  const hh_mm_ss godzina{chwila - dzien};
  char tekst[32];
  std::snprintf(tekst, sizeof tekst, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                static_cast<int>(data.year()), static_cast<unsigned>(data.month()),
                static_cast<unsigned>(data.day()), static_cast<int>(godzina.hours().count()),
                static_cast<int>(godzina.minutes().count()),
                static_cast<int>(godzina.seconds().count()));
  return tekst;
}

}  // namespace axo
