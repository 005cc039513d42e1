#pragma once
// The shell's clock: precise system time in whole seconds, the clock offset, the creation time
// text of a record.

#include <cstdint>
#include <string>

namespace axo {

struct Stan;

// Largest clock offset either way: one day.
inline constexpr std::int64_t NAJWIEKSZE_PRZESUNIECIE = 86400;

// Whole seconds since 1970 from the precise system clock; 0 for earlier times.
std::int64_t sekundy_systemowe();

// System seconds plus `przesuniecie`, never below 0 and never overflowing.
std::int64_t znacznik_czasu(std::int64_t sekundy, std::int64_t przesuniecie);

// The timestamp of the shell's signed texts: system time plus the offset kept in `stan`.
std::int64_t znacznik_czasu(const Stan& stan);

// UTC time as YYYY-MM-DDTHH:MM:SSZ.
std::string czas_utc_tekst(std::int64_t sekundy);

}  // namespace axo
