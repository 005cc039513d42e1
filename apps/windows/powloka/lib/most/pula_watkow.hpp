#pragma once
// Worker threads taking tasks from one queue, for commands that wait on the network. Tasks start
// in the order given. The pool keeps `najmniej` threads and adds one whenever a task arrives
// while every thread is busy, up to `najwiecej`, so slow requests do not hold up the next ones.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace axo::most {

class PulaWatkow {
 public:
  PulaWatkow(std::size_t najmniej, std::size_t najwiecej);
  // Waits for the tasks already running; tasks still queued are dropped.
  ~PulaWatkow();
  PulaWatkow(const PulaWatkow&) = delete;
  PulaWatkow& operator=(const PulaWatkow&) = delete;

  // Queues a task. A task must not throw (an escaping exception is swallowed).
  void zlec(std::function<void()> zadanie);

 private:
  void petla();
  void dodaj_watek();  // with the lock held

  std::mutex blokada_;
  std::condition_variable sygnal_;
  std::deque<std::function<void()>> kolejka_;
  bool koniec_ = false;
  std::size_t wolne_ = 0;
  std::size_t najwiecej_;
  std::vector<std::thread> watki_;
};

}  // namespace axo::most
