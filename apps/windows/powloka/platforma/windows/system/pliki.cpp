#include "platforma/pliki.hpp"

#include <windows.h>

#include <sddl.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platforma/windows/system/tekst_windows.hpp"
#include "platforma/windows/system/uchwyt.hpp"

namespace axo::platforma {

namespace {

// Writes all of `bajty`; the error code on failure, 0 when done.
DWORD zapisz_calosc(HANDLE plik, std::string_view bajty) {
  std::size_t zapisano = 0;
  while (zapisano < bajty.size()) {
    const DWORD porcja =
        static_cast<DWORD>(std::min<std::size_t>(bajty.size() - zapisano, 1u << 30));
    DWORD n = 0;
    if (!WriteFile(plik, bajty.data() + zapisano, porcja, &n, nullptr)) return GetLastError();
    if (n == 0) return ERROR_WRITE_FAULT;
    zapisano += n;
  }
  return 0;
}

// A security descriptor granting full access to the current user alone, with inheritance from
// the folder cut off. Null when it cannot be built (the file then gets the folder's defaults).
struct OpisTylkoWlasciciel {
  PSECURITY_DESCRIPTOR opis = nullptr;
  OpisTylkoWlasciciel() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    const Uchwyt wlasny_token(token);
    DWORD rozmiar = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &rozmiar);
    std::string bufor(rozmiar, '\0');
    if (rozmiar == 0 || !GetTokenInformation(token, TokenUser, bufor.data(), rozmiar, &rozmiar)) {
      return;
    }
    wchar_t* sid = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(bufor.data())->User.Sid, &sid)) {
      return;
    }
    const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
    LocalFree(sid);
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &opis,
                                                              nullptr)) {
      opis = nullptr;
    }
  }
  ~OpisTylkoWlasciciel() {
    if (opis != nullptr) LocalFree(opis);
  }
  OpisTylkoWlasciciel(const OpisTylkoWlasciciel&) = delete;
  OpisTylkoWlasciciel& operator=(const OpisTylkoWlasciciel&) = delete;
};

// A name for the temporary file next to `plik`, unique within the process and across processes.
std::filesystem::path nazwa_tymczasowa(const std::filesystem::path& plik) {
  static std::atomic<std::uint32_t> licznik{0};
  return plik.wstring() + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(licznik.fetch_add(1)) + L".tmp";
}

}  // namespace

std::optional<std::string> wczytaj_plik(const std::filesystem::path& plik) {
  const Uchwyt h = uchwyt(CreateFileW(plik.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h || GetFileType(h.get()) != FILE_TYPE_DISK) return std::nullopt;
  std::string tekst;
  char bufor[8192];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h.get(), bufor, sizeof bufor, &n, nullptr)) return std::nullopt;
    if (n == 0) break;
    tekst.append(bufor, n);
  }
  return tekst;
}

std::optional<std::string> zapisz_plik_atomowo(const std::filesystem::path& plik,
                                               std::string_view tekst) {
  const std::filesystem::path tymczasowy = nazwa_tymczasowa(plik);
  DWORD blad = 0;
  {
    const Uchwyt h = uchwyt(CreateFileW(tymczasowy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return opis_bledu(GetLastError());
    blad = zapisz_calosc(h.get(), tekst);
    if (blad == 0 && !FlushFileBuffers(h.get())) blad = GetLastError();
  }
  // A rename over the old file, which the file system does in one step. (ReplaceFileW would
  // keep the old file's attributes, but leaves a stray temporary file of its own behind when the
  // old file is in use.)
  if (blad == 0 && !MoveFileExW(tymczasowy.c_str(), plik.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    blad = GetLastError();
  }
  if (blad != 0) {
    DeleteFileW(tymczasowy.c_str());
    return opis_bledu(blad);
  }
  return std::nullopt;
}

// Windows moves every write of an append-only handle to the end of the file at once; wine
// positions and writes in two steps, so two threads appending through separate handles can land
// on the same offset and one line overwrites the other. Appends of this process take turns.
std::mutex& kolejka_dopisywania() {
  static std::mutex kolejka;
  return kolejka;
}

bool dopisz_do_pliku(const std::filesystem::path& plik, std::string_view bajty) {
  const std::lock_guard<std::mutex> kolej(kolejka_dopisywania());
  const OpisTylkoWlasciciel opis;
  SECURITY_ATTRIBUTES atrybuty{sizeof atrybuty, opis.opis, FALSE};
  // Append access alone: every write goes to the current end of the file in one piece.
  const Uchwyt h = uchwyt(CreateFileW(plik.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      opis.opis != nullptr ? &atrybuty : nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return false;
  return zapisz_calosc(h.get(), bajty) == 0;
}

}  // namespace axo::platforma
