#pragma once
// A fixed set of worker threads taking tasks from one queue, for commands that wait on the
// network. Tasks run in the order given, at most `liczba` at once.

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
  explicit PulaWatkow(std::size_t liczba);
  // Waits for the tasks already running; tasks still queued are dropped.
  ~PulaWatkow();
  PulaWatkow(const PulaWatkow&) = delete;
  PulaWatkow& operator=(const PulaWatkow&) = delete;

  // Queues a task. A task must not throw (an escaping exception is swallowed).
  void zlec(std::function<void()> zadanie);

 private:
  void petla();

  std::mutex blokada_;
  std::condition_variable sygnal_;
  std::deque<std::function<void()>> kolejka_;
  bool koniec_ = false;
  std::vector<std::thread> watki_;
};

}  // namespace axo::most
