/*
 * Gives wall-clock time in whole seconds and random bytes, both from the kernel.
 */
#include "platforma/zegar_i_losowosc.hpp"

#include <sys/random.h>

#include <cerrno>
#include <ctime>

namespace axo::platforma {

std::int64_t sekundy_systemowe() {
  timespec teraz{};
  // A failed call or a time before 1970 gives 0.
  if (clock_gettime(CLOCK_REALTIME, &teraz) != 0 || teraz.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(teraz.tv_sec);
}

bool losowe_bajty_systemu(std::span<std::uint8_t> cel) {
  // The kernel's generator, the source libsodium's randombytes_buf reads on Linux too.
  std::size_t gotowe = 0;
  while (gotowe < cel.size()) {
    const ssize_t n = getrandom(cel.data() + gotowe, cel.size() - gotowe, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // The kernel may give fewer bytes than asked for, so the loop goes on from there.
    gotowe += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace axo::platforma
