/*
 * Converts between UTF-8 and the UTF-16 of the Windows API, and puts system error codes into
 * words. Both conversions call the system twice, first for the length and then for the text.
 */
#include "platforma/windows/system/tekst_windows.hpp"

namespace axo::platforma {

std::wstring szeroki(std::string_view tekst) {
  if (tekst.empty()) return {};
  // With flags 0 invalid UTF-8 becomes U+FFFD instead of an error. The explicit length means that
  // no ending NUL is counted: ż is 2 bytes in and 1 unit out.
  const int dlugosc =
      MultiByteToWideChar(CP_UTF8, 0, tekst.data(), static_cast<int>(tekst.size()), nullptr, 0);
  std::wstring wynik(static_cast<std::size_t>(dlugosc), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, tekst.data(), static_cast<int>(tekst.size()), wynik.data(),
                      dlugosc);
  return wynik;
}

std::string waski(std::wstring_view tekst) {
  if (tekst.empty()) return {};
  const int dlugosc = WideCharToMultiByte(CP_UTF8, 0, tekst.data(), static_cast<int>(tekst.size()),
                                          nullptr, 0, nullptr, nullptr);
  std::string wynik(static_cast<std::size_t>(dlugosc), '\0');
  WideCharToMultiByte(CP_UTF8, 0, tekst.data(), static_cast<int>(tekst.size()), wynik.data(),
                      dlugosc, nullptr, nullptr);
  return wynik;
}

std::string opis_bledu(DWORD kod) {
  wchar_t* bufor = nullptr;
  const DWORD dlugosc = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, kod, 0, reinterpret_cast<wchar_t*>(&bufor), 0, nullptr);
  std::wstring tekst(bufor != nullptr ? std::wstring_view(bufor, dlugosc) : std::wstring_view());
  if (bufor != nullptr) LocalFree(bufor);
  // System messages usually end with a full stop and a line break; these are cut so that the code
  // can follow on the same line. A code without a message gives the number alone.
  while (!tekst.empty() && (tekst.back() == L'\n' || tekst.back() == L'\r' ||
                            tekst.back() == L' ' || tekst.back() == L'.')) {
    tekst.pop_back();
  }
  const std::string numer = "(kod " + std::to_string(kod) + ")";
  return tekst.empty() ? numer : waski(tekst) + " " + numer;
}

}  // namespace axo::platforma
