#pragma once
// The autostart query and switch as the tray and the commands use them: the facility does the
// system's part, this adds the reading back, the tray's check mark and the log line.

#include <functional>
#include <string_view>

#include "lib/stan.hpp"
#include "platforma/autostart.hpp"

namespace axo {

// Whether the program starts at logon; false on any failure.
bool autostart_stan(Autostart& autostart) noexcept;

// Switches autostart to `wlaczony`, then reads the state back (a failed reading counts as
// `wlaczony`), sets the tray's check mark (when the tray is built) and logs
// "autostart: true|false". Gives the state read back. A failure of the switch itself is thrown
// as BladPolecenia with nothing marked or logged.
bool autostart_ustaw(Autostart& autostart, Stan& stan, bool wlaczony,
                     const std::function<void(std::string_view)>& dziennik);

}  // namespace axo
