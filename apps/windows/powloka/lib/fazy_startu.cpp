/*
 * Prints named start-up marks with their times when measuring is switched on by the environment.
 */
#include "lib/fazy_startu.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace axo {

bool pomiar_startu_wlaczony() {
  // Read once and kept; a variable set to an empty value also counts as on.
  static const bool wlaczony = std::getenv("AXO_POMIAR_STARTU") != nullptr;
  return wlaczony;
}

std::int64_t teraz_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void oznacz_faze(std::string_view nazwa) {
  if (pomiar_startu_wlaczony()) oznacz_faze(nazwa, teraz_ns());
}

void oznacz_faze(std::string_view nazwa, std::int64_t ns) {
  if (!pomiar_startu_wlaczony()) return;
  // The length is passed explicitly because a string_view need not end in a zero.
  std::printf("faza %.*s %lld\n", static_cast<int>(nazwa.size()), nazwa.data(),
              static_cast<long long>(ns));
  std::fflush(stdout);
}

}  // namespace axo
