#pragma once
// One running instance per user session on Windows.
//
// The first instance owns the mutex "Local\pl.kelvra.axo.windows" (the Local namespace is the
// user's session) for its whole life and serves the named pipe
// "\\.\pipe\pl.kelvra.axo.windows-<session>-<user SID>", open to the current user only. A later
// launch finds the mutex taken, connects to the pipe, allows the running instance to take the
// foreground and hands over its working directory and arguments (UTF-8, NUL-separated, then end
// of message); the first instance answers one byte once it has taken the handover. The system
// releases the mutex when a process dies, so a crashed instance never blocks the next one.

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
    pierwsza,    // this process is the instance; call `nasluchuj`
    przekazano,  // the running instance took over; this process should exit with code 0
    niedostepna  // the running instance could not be reached; start as a normal instance
  };

  // Takes the mutex or hands over to the running instance.
  static std::unique_ptr<JednaInstancja> sprawdz(const std::vector<std::string>& argumenty,
                                                 Wynik& wynik);
  ~JednaInstancja();
  JednaInstancja(const JednaInstancja&) = delete;
  JednaInstancja& operator=(const JednaInstancja&) = delete;

  // Accepts handovers on a thread of its own; `obsluga` runs there, so it forwards to the event
  // loop whatever touches windows.
  void nasluchuj(std::function<void(const Przekazanie&)> obsluga);

  struct Stan;
  explicit JednaInstancja(std::unique_ptr<Stan> stan);

 private:
  std::unique_ptr<Stan> stan_;
};

}  // namespace axo::platforma
