// Waiting for blocking work at most a limit: the caller gets the work's own answer when it comes
// back in time or after being asked to stop, and the time-out answer when it never comes back;
// the late answer of abandoned work is handed over for wiping.

#include "lib/praca_z_limitem.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>

namespace axo {
namespace {

using namespace std::chrono_literals;
using Zegar = std::chrono::steady_clock;

TEST(PracaZLimitem, OdpowiedzPracyWCzasieLubPoPrzerwaniuAPoCzasieGdyNieWraca) {
  // Work that answers at once: its answer, nothing interrupted.
  std::atomic<bool> przerwana = false;
  EXPECT_EQ(pracuj_z_limitem<std::string>(
                5s, 1s, [] { return std::string("gotowe"); }, [&] { przerwana = true; },
                [] { return std::string("po czasie"); }),
            "gotowe");
  EXPECT_FALSE(przerwana);

  // Work that stops when asked: its own answer (it knows why it stopped).
  std::promise<void> stop;
  auto zatrzymana = stop.get_future().share();
  EXPECT_EQ(pracuj_z_limitem<std::string>(
                50ms, 5s,
                [zatrzymana] {
                  zatrzymana.wait();
                  return std::string("przerwana");
                },
                [&] { stop.set_value(); }, [] { return std::string("po czasie"); }),
            "przerwana");

  // Work that ignores the request: the caller is back after limit + grace, and the late answer
  // reaches `porzucony` once the work ends.
  std::promise<void> zwolnij;
  auto zwolniona = zwolnij.get_future().share();
  // Shared: the worker may still be inside set_value when the test has its answer.
  auto spozniona = std::make_shared<std::promise<std::string>>();
  auto spozniony_wynik = spozniona->get_future();
  const auto poczatek = Zegar::now();
  EXPECT_EQ(pracuj_z_limitem<std::string>(
                50ms, 50ms,
                [zwolniona] {
                  zwolniona.wait();
                  return std::string("tajne");
                },
                [] {}, [] { return std::string("po czasie"); },
                [spozniona](std::string& w) { spozniona->set_value(w); }),
            "po czasie");
  EXPECT_LT(Zegar::now() - poczatek, 2s);
  zwolnij.set_value();
  ASSERT_EQ(spozniony_wynik.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(spozniony_wynik.get(), "tajne");
}

}  // namespace
}  // namespace axo
