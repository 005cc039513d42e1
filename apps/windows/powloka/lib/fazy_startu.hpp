#pragma once
// Start-up timeline: with the environment variable AXO_POMIAR_STARTU set, each named phase of
// the start is printed on standard output as one line, "faza <name> <nanoseconds since 1970>",
// at the moment it is reached. Without the variable nothing is printed and a mark costs one
// cached check. bench/okno-start.sh reads the lines and prints the median of each phase.

#include <cstdint>
#include <string_view>

namespace axo {

bool pomiar_startu_wlaczony();

// Nanoseconds since 1970 on the system clock (the same clock the page's marks are given on).
std::int64_t teraz_ns();

// Prints the phase `nazwa` reached now.
void oznacz_faze(std::string_view nazwa);

// Prints the phase `nazwa` reached at `ns` (a mark taken elsewhere, e.g. in the page).
void oznacz_faze(std::string_view nazwa, std::int64_t ns);

}  // namespace axo
