/*
 * Reads and writes the registry values that decide whether the program starts at logon.
 * ustaw_autostart builds the command, has wlacz store it or wylacz remove the entry, and then asks
 * stan for the resulting state. stan combines the Run and approval values of both hives, which
 * wartosc reads while keeping a missing value apart from a registry error.
 */
#include "platforma/windows/autostart.hpp"

#include <windows.h>

#include <optional>
#include <vector>

#include "lib/konfiguracja.hpp"
#include "platforma/windows/system/tekst_windows.hpp"
#include "platforma/windows/system/uchwyt.hpp"

namespace axo::platforma {

namespace {

constexpr wchar_t kKluczRun[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kKluczZatwierdzenia[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
constexpr std::uint8_t kWlaczony[12] = {0x02};

const std::wstring& nazwa() {
  static const std::wstring n(kNazwaAutostartu);
  return n;
}

// The value's bytes; nullopt when the key or the value is missing; the error code otherwise.
std::variant<std::optional<std::vector<std::uint8_t>>, LSTATUS> wartosc(HKEY korzen,
                                                                        const wchar_t* klucz) {
  HKEY surowy = nullptr;
  LSTATUS s = RegOpenKeyExW(korzen, klucz, 0, KEY_QUERY_VALUE, &surowy);
  if (s == ERROR_FILE_NOT_FOUND) return std::optional<std::vector<std::uint8_t>>{};
  if (s != ERROR_SUCCESS) return s;
  const KluczRejestru otwarty(surowy);
  DWORD rozmiar = 0;
  // The first query gives only the size; the second fills the buffer and reports how much it
  // wrote. A value that grew in between comes back as an error.
  s = RegQueryValueExW(surowy, nazwa().c_str(), nullptr, nullptr, nullptr, &rozmiar);
  if (s == ERROR_FILE_NOT_FOUND) return std::optional<std::vector<std::uint8_t>>{};
  if (s != ERROR_SUCCESS) return s;
  std::vector<std::uint8_t> bajty(rozmiar);
  s = RegQueryValueExW(surowy, nazwa().c_str(), nullptr, nullptr, bajty.data(), &rozmiar);
  if (s != ERROR_SUCCESS) return s;
  bajty.resize(rozmiar);
  return std::optional<std::vector<std::uint8_t>>{std::move(bajty)};
}

// The state by the query's rules; nullopt on a registry error.
std::optional<bool> stan() {
  bool jest_run = false;
  for (HKEY korzen : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    const auto w = wartosc(korzen, kKluczRun);
    if (std::holds_alternative<LSTATUS>(w)) return std::nullopt;
    if (std::get<0>(w).has_value()) {
      jest_run = true;
      break;
    }
  }
  if (!jest_run) return false;
  // Both hives are checked whichever one held the Run value: an entry in HKCU with a disabling
  // record in HKLM still counts as off.
  for (HKEY korzen : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    const auto w = wartosc(korzen, kKluczZatwierdzenia);
    if (std::holds_alternative<LSTATUS>(w)) return std::nullopt;
    if (const auto& bajty = std::get<0>(w); bajty && !zatwierdzenie_pozwala(*bajty)) return false;
  }
  return true;
}

std::optional<std::string> wlacz(const std::wstring& dane) {
  HKEY surowy = nullptr;
  LSTATUS s = RegCreateKeyExW(HKEY_CURRENT_USER, kKluczRun, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &surowy, nullptr);
  if (s != ERROR_SUCCESS) return opis_bledu(static_cast<DWORD>(s));
  {
    // The block ends the life of run before surowy is reused for the approval key.
    const KluczRejestru run(surowy);
    // The size is in bytes and includes the terminating zero: three characters give (3 + 1) * 2 =
    // 8.
    s = RegSetValueExW(surowy, nazwa().c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(dane.c_str()),
                       static_cast<DWORD>((dane.size() + 1) * sizeof(wchar_t)));
    if (s != ERROR_SUCCESS) return opis_bledu(static_cast<DWORD>(s));
  }
  // Only an existing approval key gets the marker: the system creates it, we do not.
  s = RegOpenKeyExW(HKEY_CURRENT_USER, kKluczZatwierdzenia, 0, KEY_SET_VALUE, &surowy);
  if (s == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (s != ERROR_SUCCESS) return opis_bledu(static_cast<DWORD>(s));
  const KluczRejestru zatwierdzenie(surowy);
  s = RegSetValueExW(surowy, nazwa().c_str(), 0, REG_BINARY, kWlaczony, sizeof kWlaczony);
  if (s != ERROR_SUCCESS) return opis_bledu(static_cast<DWORD>(s));
  return std::nullopt;
}

// Removes the Run value of `korzen`; a missing key or value is done.
LSTATUS usun_run(HKEY korzen) {
  HKEY surowy = nullptr;
  LSTATUS s = RegOpenKeyExW(korzen, kKluczRun, 0, KEY_SET_VALUE, &surowy);
  if (s == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (s != ERROR_SUCCESS) return s;
  const KluczRejestru run(surowy);
  s = RegDeleteValueW(surowy, nazwa().c_str());
  return s == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : s;
}

std::optional<std::string> wylacz() {
  // The machine-wide entry is an administrator's; without the right to remove it we go on.
  LSTATUS s = usun_run(HKEY_LOCAL_MACHINE);
  if (s != ERROR_SUCCESS && s != ERROR_ACCESS_DENIED) return opis_bledu(static_cast<DWORD>(s));
  s = usun_run(HKEY_CURRENT_USER);
  if (s != ERROR_SUCCESS) return opis_bledu(static_cast<DWORD>(s));
  return std::nullopt;
}

}  // namespace

bool zatwierdzenie_pozwala(std::span<const std::uint8_t> wartosc) {
  // A seven-byte value is too short to judge and allows the entry. The twelve bytes of kWlaczony
  // pass this test and allow it too, because their last eight are zero.
  if (wartosc.size() < 8) return true;
  for (const std::uint8_t b : wartosc.last(8)) {
    if (b != 0) return false;
  }
  return true;
}

bool autostart_wlaczony() { return stan().value_or(false); }

std::variant<bool, std::string> ustaw_autostart(bool wlaczony) {
  std::wstring sciezka(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, sciezka.data(), static_cast<DWORD>(sciezka.size()));
    if (n == 0) return "ścieżka programu: " + opis_bledu(GetLastError());
    // A path that does not fit gives n equal to the buffer size. With 300 characters the first
    // call returns 260, the buffer grows to 520, and the second call returns 300 and ends the
    // loop.
    if (n < sciezka.size()) {
      sciezka.resize(n);
      break;
    }
    sciezka.resize(sciezka.size() * 2);
  }
  // The quotes keep a path with spaces together as one argument.
  const std::wstring dane = L"\"" + sciezka + L"\" " + szeroki(kArgumentUkryty);
  if (const auto blad = wlaczony ? wlacz(dane) : wylacz()) return *blad;
  // The state read back can differ from the request: switching off gives true when the HKLM entry
  // could not be removed for lack of rights and no approval record disables it.
  return stan().value_or(wlaczony);
}

}  // namespace axo::platforma
