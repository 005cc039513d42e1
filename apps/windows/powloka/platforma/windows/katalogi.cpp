// Known folders on Windows:
//   configuration: RoamingAppData\pl.kelvra.axo.windows
//   log:           LocalAppData\pl.kelvra.axo.windows\logs\axo.log
#include "platforma/katalogi.hpp"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "lib/dziennik.hpp"
#include "lib/konfiguracja.hpp"

namespace axo::platforma {

namespace {

std::optional<std::filesystem::path> znany_katalog(REFKNOWNFOLDERID id) {
  wchar_t* sciezka = nullptr;
  const HRESULT wynik = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &sciezka);
  std::optional<std::filesystem::path> katalog;
  // Only a successful, non-empty answer counts; otherwise the optional stays empty and both
  // callers pass on nullopt.
  if (SUCCEEDED(wynik) && sciezka != nullptr && sciezka[0] != L'\0') katalog.emplace(sciezka);
  // The buffer has to be released whether or not the call succeeded, and a null pointer is
  // accepted. The path was already copied into katalog.
  CoTaskMemFree(sciezka);
  return katalog;
}

}  // namespace

std::optional<std::filesystem::path> katalog_konfiguracji() {
  auto baza = znany_katalog(FOLDERID_RoamingAppData);
  if (!baza) return std::nullopt;
  // Only the path is put together here; nothing is created on disk.
  return *baza / kIdentyfikatorAplikacji;
}

std::optional<std::filesystem::path> plik_dziennika() {
  auto baza = znany_katalog(FOLDERID_LocalAppData);
  if (!baza) return std::nullopt;
  return *baza / kIdentyfikatorAplikacji / "logs" / kPlikDziennika;
}

}  // namespace axo::platforma
