#pragma once
// Text at the Win32 boundary: the API speaks UTF-16, the shell UTF-8; system errors become
// readable texts with their number in decimal.

#include <windows.h>

#include <string>
#include <string_view>

namespace axo::platforma {

// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::wstring szeroki(std::string_view tekst);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string waski(std::wstring_view tekst);

// The system's message for `kod` without its final full stop and line break, followed by
// " (kod N)"; only "(kod N)" when the system has no message for it.
std::string opis_bledu(DWORD kod);

}  // namespace axo::platforma
