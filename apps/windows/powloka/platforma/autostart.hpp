#pragma once
// The autostart facility: whether the system starts the program at logon (hidden, with
// "--ukryty"), and switching that for the current user. The system is the only state; every
// call reads it afresh.
//   Linux:   an XDG autostart entry (.desktop file), system directories looked at first.
//   Windows: the Run value and its startup-approval record under the user's registry hive.

#include <memory>

namespace axo {

class Autostart {
 public:
  virtual ~Autostart() = default;

  // Whether an entry exists and is not disabled. Throws std::runtime_error (a Polish text)
  // when the state cannot be read.
  virtual bool wlaczony() = 0;

  // Creates the user's entry for the running program (true), or removes and, where a
  // system-wide entry exists, disables it (false). Throws BladPolecenia with the Polish text
  // of the failure: "ścieżka programu: …" when the program's path is unknown (nothing is
  // changed then), else the system's error text.
  virtual void ustaw(bool wlaczony) = 0;
};

}  // namespace axo
