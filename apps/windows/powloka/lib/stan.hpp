#pragma once
// Shared state of the shell, handed to every command. Each guarded member has its own lock,
// held only for a copy or an update; no code path holds two of them.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "klucz/dostawca_zgody.hpp"
#include "klucz/magazyn_klucza.hpp"
#include "klucz/zapis.hpp"
#include "lib/ustawienia.hpp"

namespace axo {

// The tray's check item "Uruchamiaj przy logowaniu"; the tray backend implements it.
class PozycjaAutostartu {
 public:
  virtual ~PozycjaAutostartu() = default;
  virtual void zaznacz(bool wlaczony) = 0;
};

template <typename T>
struct Strzezone {
  std::mutex blokada;
  T wartosc{};
};

struct Stan {
  std::filesystem::path sciezka_ustawien;                   // 1
  std::unique_ptr<MagazynKlucza> magazyn;                   // 2
  Strzezone<std::optional<Zapis>> tozsamosc;                // 3
  std::unique_ptr<DostawcaZgody> zgoda;                     // 4
  Strzezone<Ustawienia> ustawienia;                         // 5
  Strzezone<std::string> zaznaczenie;                       // 6
  std::atomic<std::int64_t> przesuniecie_zegara{0};         // 7
  Strzezone<std::shared_ptr<PozycjaAutostartu>> autostart;  // 8
  std::atomic<bool> wstrzymane{false};                      // 9
  // 10: the identity record read ahead at start-up, taken by the interface's first read of it
  // (shared, so that the document served before that read can look at its outcome).
  Strzezone<std::shared_future<std::optional<Zapis>>> odczyt_zawczasu;
};

}  // namespace axo
