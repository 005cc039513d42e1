/*
 * Registers and removes system-wide shortcuts for the calling thread and turns a failed
 * registration into text for the user.
 */
#include "platforma/windows/skroty.hpp"

#include "platforma/windows/system/tekst_windows.hpp"

namespace axo::platforma {

std::optional<std::string> zarejestruj_skrot(const SkrotSystemowy& skrot) {
  if (RegisterHotKey(nullptr, skrot.id, skrot.modyfikatory | MOD_NOREPEAT, skrot.klawisz)) {
    return std::nullopt;
  }
  const DWORD kod = GetLastError();
  if (kod == ERROR_HOTKEY_ALREADY_REGISTERED) {
    return "kombinację zajął inny program: " + opis_bledu(kod);
  }
  return opis_bledu(kod);
}

// Has to run on the thread that registered the shortcut, because a hot key without a window
// belongs to that thread.
void wyrejestruj_skrot(const SkrotSystemowy& skrot) { UnregisterHotKey(nullptr, skrot.id); }

}  // namespace axo::platforma
