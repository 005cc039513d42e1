#pragma once
// Blocking work that the caller waits for only so long. The work runs on a thread of its own; at
// the limit the caller asks it to stop (`przerwij`, e.g. cancelling a GCancellable) and gives it
// `dogrywka` more to come back with its own answer. Work that still has not come back is left
// to finish alone: the caller returns `po_czasie()` and the late result goes to `porzucony`
// (which wipes whatever secret it holds) before it is dropped. This is for libraries whose
// cancellation is only a request — a keyring waiting on a prompt that never closes must not keep
// a caller, or a worker of the shared pool, for ever.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace axo {

template <class Wynik, class Praca>
Wynik pracuj_z_limitem(std::chrono::milliseconds limit, std::chrono::milliseconds dogrywka,
                       Praca praca, std::function<void()> przerwij,
                       std::function<Wynik()> po_czasie,
                       std::function<void(Wynik&)> porzucony = {}) {
  struct Wspolne {
    std::mutex blokada;
    std::condition_variable gotowe;
    std::optional<Wynik> wynik;
    bool porzucona = false;
    std::function<void(Wynik&)> porzucony;
  };
  auto wspolne = std::make_shared<Wspolne>();
  wspolne->porzucony = std::move(porzucony);

  std::thread([wspolne, praca = std::move(praca)]() mutable {
    Wynik wynik = praca();
    std::unique_lock zamek(wspolne->blokada);
    if (wspolne->porzucona) {
      zamek.unlock();
      if (wspolne->porzucony) wspolne->porzucony(wynik);
      return;
    }
    wspolne->wynik.emplace(std::move(wynik));
    wspolne->gotowe.notify_one();
  }).detach();

  std::unique_lock zamek(wspolne->blokada);
  const auto gotowy = [&] { return wspolne->wynik.has_value(); };
  if (!wspolne->gotowe.wait_for(zamek, limit, gotowy)) {
    zamek.unlock();
    if (przerwij) przerwij();
    zamek.lock();
    if (!wspolne->gotowe.wait_for(zamek, dogrywka, gotowy)) {
      wspolne->porzucona = true;
      zamek.unlock();
      return po_czasie();
    }
  }
  return std::move(*wspolne->wynik);
}

}  // namespace axo
