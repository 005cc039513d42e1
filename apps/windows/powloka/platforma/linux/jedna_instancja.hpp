#pragma once
// One running instance per user session.
//
// The first instance holds an exclusive lock on "<runtime dir>/pl.kelvra.axo.windows.lock" for
// its whole life and listens on the Unix socket "<runtime dir>/pl.kelvra.axo.windows.sock".
// A later launch fails to take the lock, connects to the socket and hands over its working
// directory and arguments (NUL-separated, then end of stream); the first instance answers one
// byte once it has taken the handover. The kernel drops the lock when a process dies, so a
// socket left by a crashed instance is simply replaced by the next one that takes the lock, and
// of two launches at the same moment exactly one takes it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace axo::platforma {

struct Przekazanie {
  std::string katalog_roboczy;
  std::vector<std::string> argumenty;
};

class JednaInstancja {
 public:
  enum class Wynik {
    pierwsza,    // this process is the instance; call `nasluchuj` once the event loop exists
    przekazano,  // the running instance took over; this process should exit with code 0
    niedostepna  // the mechanism could not be used; start as a normal instance
  };

  // Takes the lock or hands over to the running instance. Uses no GLib main loop.
  static std::unique_ptr<JednaInstancja> sprawdz(const std::vector<std::string>& argumenty,
                                                 Wynik& wynik);
  ~JednaInstancja();
  JednaInstancja(const JednaInstancja&) = delete;
  JednaInstancja& operator=(const JednaInstancja&) = delete;

  // Accepts handovers on the default GLib main context; `obsluga` runs on the event-loop thread.
  void nasluchuj(std::function<void(const Przekazanie&)> obsluga);

  // Internal: built only by `sprawdz`.
  struct Stan;
  explicit JednaInstancja(std::unique_ptr<Stan> stan);

 private:
  std::unique_ptr<Stan> stan_;
};

}  // namespace axo::platforma
