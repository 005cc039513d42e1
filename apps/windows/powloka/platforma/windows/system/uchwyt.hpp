#pragma once
// Owning wrappers of Win32 handles: each is closed once, by its own release function.

#include <windows.h>

#include <memory>
#include <type_traits>

namespace axo::platforma {

struct ZamknijUchwyt {
  void operator()(HANDLE h) const {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
// A kernel object handle (file, mutex, event, pipe, process, thread).
using Uchwyt = std::unique_ptr<std::remove_pointer_t<HANDLE>, ZamknijUchwyt>;

inline Uchwyt uchwyt(HANDLE h) { return Uchwyt(h == INVALID_HANDLE_VALUE ? nullptr : h); }

struct ZamknijKlucz {
  void operator()(HKEY k) const { RegCloseKey(k); }
};
// An open registry key.
using KluczRejestru = std::unique_ptr<std::remove_pointer_t<HKEY>, ZamknijKlucz>;

}  // namespace axo::platforma
