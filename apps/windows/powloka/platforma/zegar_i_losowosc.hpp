#pragma once
// The system's precise clock and cryptographic random generator, implemented by each backend's
// system library.

#include <cstdint>
#include <span>

namespace axo::platforma {

// Whole seconds since 1970-01-01 UTC from the precise system clock; 0 for earlier times or when
// the clock cannot be read.
std::int64_t sekundy_systemowe();

// Fills `cel` from the operating system's cryptographic generator; false when it failed (the
// content of `cel` is then unspecified).
bool losowe_bajty_systemu(std::span<std::uint8_t> cel);

}  // namespace axo::platforma
