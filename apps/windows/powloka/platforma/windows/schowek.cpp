/*
 * Saves, replaces and restores the clipboard, and uses that to read another program's selection.
 * Saving, replacing and reading each open the clipboard through an OtwartySchowek of their own and
 * close it on return, so it is free while the program asked to copy writes to it. Kept data is
 * held as byte copies, which stay valid after the clipboard is emptied. przechwyc_zaznaczenie
 * depends on a fixed order: keep, empty, request the copy, wait, read, put back.
 */
#include "platforma/windows/schowek.hpp"

#include <algorithm>
#include <cstring>
#include <thread>

#include "platforma/windows/system/tekst_windows.hpp"

namespace axo::platforma {

namespace {

// Memory handles (GlobalAlloc) hold the data of every format but these.
bool format_uchwytu_gdi(UINT format) {
  switch (format) {
    case CF_BITMAP:
    case CF_DSPBITMAP:
    case CF_PALETTE:
    case CF_METAFILEPICT:
    case CF_DSPMETAFILEPICT:
    case CF_ENHMETAFILE:
    case CF_DSPENHMETAFILE:
    case CF_OWNERDISPLAY:
      return true;
    default:
      return (format >= CF_GDIOBJFIRST && format <= CF_GDIOBJLAST) ||
             (format >= CF_PRIVATEFIRST && format <= CF_PRIVATELAST);
  }
}

HGLOBAL kopia_pamieci(const std::string& bajty) {
  // SetClipboardData needs movable memory. At least 1 byte is asked for, because a movable block
  // of size 0 starts out discarded and cannot be locked.
  HGLOBAL pamiec = GlobalAlloc(GMEM_MOVEABLE, std::max<std::size_t>(bajty.size(), 1));
  if (pamiec == nullptr) return nullptr;
  void* wsk = GlobalLock(pamiec);
  if (wsk == nullptr) {
    GlobalFree(pamiec);
    return nullptr;
  }
  if (!bajty.empty()) std::memcpy(wsk, bajty.data(), bajty.size());
  GlobalUnlock(pamiec);
  return pamiec;
}

// Puts one kept format on the open clipboard.
void ustaw_format(const FormatSchowka& f) {
  if (f.format == CF_ENHMETAFILE) {
    HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(f.bajty.size()),
                                          reinterpret_cast<const BYTE*>(f.bajty.data()));
    // On success the system owns the metafile and it must not be deleted here; only a refused one
    // is still ours. The same holds for the memory block below.
    if (emf != nullptr && SetClipboardData(CF_ENHMETAFILE, emf) == nullptr) DeleteEnhMetaFile(emf);
    return;
  }
  HGLOBAL pamiec = kopia_pamieci(f.bajty);
  if (pamiec != nullptr && SetClipboardData(f.format, pamiec) == nullptr) GlobalFree(pamiec);
}

}  // namespace

OtwartySchowek::OtwartySchowek() {
  // EmptyClipboard makes this window the clipboard owner; without an owner window the
  // SetClipboardData calls that follow it would fail.
  okno_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                          GetModuleHandleW(nullptr), nullptr);
  // Another program may hold the clipboard for a moment (clipboard managers, the copy itself).
  for (int proba = 0; proba < 20 && !otwarty_; ++proba) {
    // At most 20 attempts with 10 ms after each failure, about 0.2 s in all; otwarty() then tells
    // the caller whether one succeeded.
    otwarty_ = OpenClipboard(okno_) != FALSE;
    if (!otwarty_) Sleep(10);
  }
}

OtwartySchowek::~OtwartySchowek() {
  if (otwarty_) CloseClipboard();
  if (okno_ != nullptr) DestroyWindow(okno_);
}

std::optional<ZawartoscSchowka> zachowaj_schowek() {
  OtwartySchowek schowek;
  if (!schowek.otwarty()) return std::nullopt;
  std::vector<UINT> formaty;
  // Each format is passed back to get the next one, and 0 ends the list. przywroc_schowek later
  // sets the kept formats in this same order, which matters to programs that take the first format
  // they know.
  for (UINT f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f)) formaty.push_back(f);

  ZawartoscSchowka zawartosc;
  for (const UINT f : formaty) {
    if (f == CF_ENHMETAFILE) {
      auto emf = static_cast<HENHMETAFILE>(GetClipboardData(f));
      const UINT rozmiar = emf != nullptr ? GetEnhMetaFileBits(emf, 0, nullptr) : 0;
      if (rozmiar == 0) continue;
      FormatSchowka kopia{f, std::string(rozmiar, '\0')};
      GetEnhMetaFileBits(emf, rozmiar, reinterpret_cast<BYTE*>(kopia.bajty.data()));
      zawartosc.push_back(std::move(kopia));
      continue;
    }
    // The system lists the formats it converts to (a DIB for a bitmap, an enhanced metafile for
    // an old one), so the memory and EMF formats carry every picture; the rest cannot be copied.
    if (format_uchwytu_gdi(f)) continue;
    HANDLE dane = GetClipboardData(f);
    if (dane == nullptr) continue;
    const void* wsk = GlobalLock(dane);
    if (wsk == nullptr) continue;
    // GlobalSize can exceed the size asked for at allocation, so the copy may end with a few extra
    // bytes.
    zawartosc.push_back({f, std::string(static_cast<const char*>(wsk), GlobalSize(dane))});
    GlobalUnlock(dane);
  }
  return zawartosc;
}

bool przywroc_schowek(const ZawartoscSchowka& zawartosc) {
  OtwartySchowek schowek;
  if (!schowek.otwarty() || !EmptyClipboard()) return false;
  // A format that is refused is skipped and the result is still true: false is only for a
  // clipboard that could not be opened or emptied.
  for (const auto& f : zawartosc) ustaw_format(f);
  return true;
}

std::optional<std::string> czytaj_tekst_schowka() {
  OtwartySchowek schowek;
  if (!schowek.otwarty()) return std::nullopt;
  HANDLE dane = GetClipboardData(CF_UNICODETEXT);
  if (dane == nullptr) return std::nullopt;
  const auto* wsk = static_cast<const wchar_t*>(GlobalLock(dane));
  if (wsk == nullptr) return std::nullopt;
  // The text ends at its NUL or at the end of the memory block, whichever comes first.
  const std::size_t najwiecej = GlobalSize(dane) / sizeof(wchar_t);
  std::size_t dlugosc = 0;
  while (dlugosc < najwiecej && wsk[dlugosc] != L'\0') ++dlugosc;
  std::string tekst = waski(std::wstring_view(wsk, dlugosc));
  GlobalUnlock(dane);
  return tekst;
}

bool zapisz_tekst_schowka(const std::string& tekst) {
  OtwartySchowek schowek;
  if (!schowek.otwarty() || !EmptyClipboard()) return false;
  if (tekst.empty()) return true;
  const std::wstring szeroki_tekst = szeroki(tekst);
  // The + 1 takes in the NUL that c_str() guarantees and CF_UNICODETEXT requires: the text ab
  // gives (2 + 1) * 2 = 6 bytes.
  const std::string bajty(reinterpret_cast<const char*>(szeroki_tekst.c_str()),
                          (szeroki_tekst.size() + 1) * sizeof(wchar_t));
  HGLOBAL pamiec = kopia_pamieci(bajty);
  if (pamiec == nullptr) return false;
  if (SetClipboardData(CF_UNICODETEXT, pamiec) == nullptr) {
    GlobalFree(pamiec);
    return false;
  }
  return true;
}

void wyslij_kopiowanie() {
  INPUT wejscia[4]{};
  const WORD klawisze[4] = {VK_CONTROL, 'C', 'C', VK_CONTROL};
  for (int i = 0; i < 4; ++i) {
    wejscia[i].type = INPUT_KEYBOARD;
    wejscia[i].ki.wVk = klawisze[i];
    wejscia[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
  }
  SendInput(4, wejscia, sizeof(INPUT));
}

std::string przechwyc_zaznaczenie(const std::function<void()>& kopiuj,
                                  std::chrono::milliseconds czekaj) {
  const std::optional<ZawartoscSchowka> zachowane = zachowaj_schowek();
  // Emptied before the copy so that a program with nothing selected gives an empty text and not
  // what the clipboard held earlier.
  zapisz_tekst_schowka("");
  kopiuj();
  std::this_thread::sleep_for(czekaj);
  std::string zaznaczenie = czytaj_tekst_schowka().value_or("");
  if (zachowane && !zachowane->empty()) przywroc_schowek(*zachowane);
  return zaznaczenie;
}

}  // namespace axo::platforma
