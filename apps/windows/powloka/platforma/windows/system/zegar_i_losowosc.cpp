/*
 * Reads the system clock as Unix seconds and fills buffers with cryptographic random bytes.
 * BCryptGenRandom is tried first; if one of its chunks fails, RtlGenRandom fills the whole buffer
 * again from the start, so the result is false only when both fail.
 */
#include "platforma/zegar_i_losowosc.hpp"

#include <windows.h>

#include <bcrypt.h>

namespace axo::platforma {

namespace {

// 100-nanosecond intervals between 1601-01-01 (FILETIME's origin) and 1970-01-01.
constexpr std::uint64_t kOdRoku1601 = 116444736000000000ULL;

// RtlGenRandom, exported by advapi32 as SystemFunction036: the fallback when the CNG provider
// cannot be used.
bool rtl_gen_random(std::span<std::uint8_t> cel) {
  using Funkcja = BOOLEAN(WINAPI*)(PVOID, ULONG);
  HMODULE modul = LoadLibraryW(L"advapi32.dll");
  if (modul == nullptr) return false;
  auto funkcja = reinterpret_cast<Funkcja>(
      reinterpret_cast<void*>(GetProcAddress(modul, "SystemFunction036")));
  bool wynik = funkcja != nullptr;
  for (std::size_t gotowe = 0; wynik && gotowe < cel.size();) {
    // The length parameter is a 32-bit ULONG, while a span may be longer, so each call asks for at
    // most 1 GiB.
    const ULONG porcja = static_cast<ULONG>(std::min<std::size_t>(cel.size() - gotowe, 1u << 30));
    wynik = funkcja(cel.data() + gotowe, porcja) != FALSE;
    gotowe += porcja;
  }
  // funkcja points into the module, so it is released only after the last call.
  FreeLibrary(modul);
  return wynik;
}

}  // namespace

std::int64_t sekundy_systemowe() {
  FILETIME czas{};
  GetSystemTimePreciseAsFileTime(&czas);
  const std::uint64_t odstepy =
      (static_cast<std::uint64_t>(czas.dwHighDateTime) << 32) | czas.dwLowDateTime;
  // The subtraction below is unsigned and would wrap to a huge value for times before 1970.
  if (odstepy < kOdRoku1601) return 0;
  return static_cast<std::int64_t>((odstepy - kOdRoku1601) / 10000000ULL);
}

bool losowe_bajty_systemu(std::span<std::uint8_t> cel) {
  bool wynik = true;
  for (std::size_t gotowe = 0; wynik && gotowe < cel.size();) {
    const ULONG porcja = static_cast<ULONG>(std::min<std::size_t>(cel.size() - gotowe, 1u << 30));
    wynik = BCRYPT_SUCCESS(
        BCryptGenRandom(nullptr, cel.data() + gotowe, porcja, BCRYPT_USE_SYSTEM_PREFERRED_RNG));
    gotowe += porcja;
  }
  return wynik || rtl_gen_random(cel);
}

}  // namespace axo::platforma
