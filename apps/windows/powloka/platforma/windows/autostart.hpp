#pragma once
// Autostart on Windows: the Run value of the current user and the startup-approval record that
// the system's startup settings keep beside it.
//
//   Run:      HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Run, REG_SZ "Kelvra Axo"
//             = "<full path of the running program>" --ukryty
//   approval: HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run,
//             REG_BINARY "Kelvra Axo" = 02 followed by eleven zero bytes when enabled
//
// The entry counts as on when a Run value exists in HKLM (looked at first) or HKCU, and neither
// hive's approval value marks it disabled. An approval value marks it disabled when it has at
// least 8 bytes and its last 8 bytes are not all zero.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace axo::platforma {

inline constexpr std::wstring_view kNazwaAutostartu = L"Kelvra Axo";

// Whether a startup-approval value allows the entry to run.
bool zatwierdzenie_pozwala(std::span<const std::uint8_t> wartosc);

// The registry's autostart state; any registry error gives false.
bool autostart_wlaczony();

// Switches autostart on (Run value, and the enabled marker if the approval key exists) or off
// (the Run value removed from HKLM, where access denied is tolerated, and from HKCU; the
// approval value stays). Gives the state read back afterwards (on when it cannot be read), or
// the system's error text; "ścieżka programu: …" when the program's path is unknown.
std::variant<bool, std::string> ustaw_autostart(bool wlaczony);

}  // namespace axo::platforma
