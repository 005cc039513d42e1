#pragma once
// System-wide shortcuts on Windows through RegisterHotKey: a press posts WM_HOTKEY with the
// shortcut's id to the thread that registered it (the event loop's). Key repeats are not
// delivered while the keys are held (MOD_NOREPEAT), so every message is one press.

#include <windows.h>

#include <optional>
#include <string>

namespace axo::platforma {

struct SkrotSystemowy {
  int id;             // the WM_HOTKEY wParam
  UINT modyfikatory;  // MOD_CONTROL, MOD_ALT, ...
  UINT klawisz;       // virtual key
};

// Control + Alt + Space toggles the main window; Control + Space opens the cursor helper.
inline constexpr SkrotSystemowy kSkrotOkna{1, MOD_CONTROL | MOD_ALT, VK_SPACE};
inline constexpr SkrotSystemowy kSkrotPomocnika{2, MOD_CONTROL, VK_SPACE};

// Registers `skrot` for the calling thread. Gives nothing, or the reason in Polish with the
// system's text and code, e.g. when another program already holds the combination.
std::optional<std::string> zarejestruj_skrot(const SkrotSystemowy& skrot);

void wyrejestruj_skrot(const SkrotSystemowy& skrot);

}  // namespace axo::platforma
