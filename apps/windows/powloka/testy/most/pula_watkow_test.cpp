// The worker pool: a task waiting on the network does not hold up the next one, and a task that
// throws does not take its worker with it.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

#include "lib/most/pula_watkow.hpp"

namespace axo::most {
namespace {

using namespace std::chrono_literals;

TEST(PulaWatkow, BusyWorkersDoNotHoldUpNewTasksAndThrowingTasksAreContained) {
  std::promise<void> zwolnij;
  std::promise<void> drugie;
  std::promise<void> po_wyjatku;
  {
    PulaWatkow pula(1, 4);
    pula.zlec([f = zwolnij.get_future().share()] { f.wait(); });
    pula.zlec([] { throw std::runtime_error("zadanie pękło"); });
    pula.zlec([&] { drugie.set_value(); });
    EXPECT_EQ(drugie.get_future().wait_for(20s), std::future_status::ready);
    pula.zlec([&] { po_wyjatku.set_value(); });
    EXPECT_EQ(po_wyjatku.get_future().wait_for(20s), std::future_status::ready);
    zwolnij.set_value();
  }  // the destructor waits for the running tasks
}

}  // namespace
}  // namespace axo::most
