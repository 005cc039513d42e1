/*
 * Runs queued tasks on worker threads that share one queue, one idle count and one end flag under
 * a single lock. zlec queues a task, may add a thread and wakes one; petla takes tasks until the
 * destructor sets koniec_.
 */
#include "lib/most/pula_watkow.hpp"

#include <algorithm>
#include <utility>

namespace axo::most {

PulaWatkow::PulaWatkow(std::size_t najmniej, std::size_t najwiecej)
    : najwiecej_(std::max<std::size_t>(najwiecej, 1)) {
  std::lock_guard zamek(blokada_);
  for (std::size_t i = 0; i < std::min(najmniej, najwiecej_); ++i) dodaj_watek();
}

void PulaWatkow::dodaj_watek() {
  ++wolne_;
  watki_.emplace_back([this] { petla(); });
}

PulaWatkow::~PulaWatkow() {
  {
    std::lock_guard zamek(blokada_);
    koniec_ = true;
    kolejka_.clear();
  }
  sygnal_.notify_all();
  for (auto& watek : watki_) watek.join();
}

void PulaWatkow::zlec(std::function<void()> zadanie) {
  {
    std::lock_guard zamek(blokada_);
    if (koniec_) return;
    kolejka_.push_back(std::move(zadanie));
    // wolne_ counts threads without a task, new ones included: with 2 threads busy and 1 task
    // queued, 0 < 1 adds a third.
    if (wolne_ < kolejka_.size() && watki_.size() < najwiecej_) dodaj_watek();
  }
  sygnal_.notify_one();
}

void PulaWatkow::petla() {
  for (;;) {
    std::function<void()> zadanie;
    {
      std::unique_lock zamek(blokada_);
      sygnal_.wait(zamek, [this] { return koniec_ || !kolejka_.empty(); });
      if (koniec_) return;
      zadanie = std::move(kolejka_.front());
      kolejka_.pop_front();
      --wolne_;
    }
    try {
      zadanie();
    } catch (...) {
    }
    std::lock_guard zamek(blokada_);
    ++wolne_;
  }
}

}  // namespace axo::most
