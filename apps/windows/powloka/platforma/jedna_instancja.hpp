#pragma once
// One running instance per user session: the first launch becomes the instance; a later launch
// hands its working directory and arguments over to it and ends. A crashed instance never blocks
// the next launch.
//   Linux:   an exclusive lock on "<runtime dir>/pl.kelvra.axo.windows.lock" and the Unix socket
//            "<runtime dir>/pl.kelvra.axo.windows.sock" (NUL-separated handover, one byte back).
//   Windows: the mutex "Local\pl.kelvra.axo.windows" and the named pipe
//            "\\.\pipe\pl.kelvra.axo.windows-<session>-<user SID>", open to the current user only;
//            the later launch lets the instance take the foreground.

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
    niedostepna  // the running instance could not be reached; start as a normal instance
  };

  // Becomes the instance or hands over to the running one.
  static std::unique_ptr<JednaInstancja> sprawdz(const std::vector<std::string>& argumenty,
                                                 Wynik& wynik);
  ~JednaInstancja();
  JednaInstancja(const JednaInstancja&) = delete;
  JednaInstancja& operator=(const JednaInstancja&) = delete;

  // Accepts handovers. Linux: `obsluga` runs on the event-loop thread (the default GLib main
  // context). Windows: on a thread of its own, so it forwards to the event loop whatever touches
  // windows.
  void nasluchuj(std::function<void(const Przekazanie&)> obsluga);

  // Internal: built only by `sprawdz`.
  struct Stan;
  explicit JednaInstancja(std::unique_ptr<Stan> stan);

 private:
  std::unique_ptr<Stan> stan_;
};

}  // namespace axo::platforma
