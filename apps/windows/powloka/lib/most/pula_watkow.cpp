#include "lib/most/pula_watkow.hpp"

#include <utility>

namespace axo::most {

PulaWatkow::PulaWatkow(std::size_t liczba) {
  watki_.reserve(liczba);
  for (std::size_t i = 0; i < liczba; ++i) watki_.emplace_back([this] { petla(); });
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
    }
    try {
      zadanie();
    } catch (...) {
    }
  }
}

}  // namespace axo::most
