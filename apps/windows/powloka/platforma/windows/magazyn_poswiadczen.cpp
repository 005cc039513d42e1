/*
 * Keeps one text in the Windows Credential Manager under the target name cel_, with no cached
 * copy: odczytaj, zapisz and usun each go to the store. Reading and deleting treat a missing
 * credential as a normal state, while other system failures become a BladMagazynu that blad builds
 * from the GetLastError code. utworz_magazyn_systemowy hands the class out as a MagazynKlucza, so
 * its callers depend only on that interface.
 */
#include "platforma/windows/magazyn_poswiadczen.hpp"

#include <windows.h>

#include <wincred.h>

#include <memory>
#include <vector>

#include "klucz/utf8.hpp"
#include "platforma/magazyn_systemowy.hpp"
#include "platforma/windows/system/tekst_windows.hpp"

namespace axo {

namespace {

constexpr wchar_t kUzytkownik[] = L"Kelvra Axo";
constexpr wchar_t kKomentarz[] =
    L"Klucz urządzenia Kelvra Axo (Ed25519) i identyfikator z parowania";

struct ZwolnijPoswiadczenie {
  void operator()(CREDENTIALW* p) const { CredFree(p); }
};

BladMagazynu blad(std::string_view przedrostek, DWORD kod) {
  return {"Menedżer poświadczeń: " + std::string(przedrostek) + " (kod " + std::to_string(kod) +
          ")"};
}

}  // namespace

std::variant<std::optional<std::string>, BladMagazynu> MenedzerPoswiadczen::odczytaj() {
  const std::wstring cel = platforma::szeroki(cel_);
  CREDENTIALW* surowe = nullptr;
  if (!CredReadW(cel.c_str(), CRED_TYPE_GENERIC, 0, &surowe)) {
    const DWORD kod = GetLastError();
    // Nothing stored is a success holding an empty optional, so the caller can tell it from both a
    // failed read and a stored empty text.
    if (kod == ERROR_NOT_FOUND) return std::optional<std::string>{};
    return blad("odczyt nieudany", kod);
  }
  const std::unique_ptr<CREDENTIALW, ZwolnijPoswiadczenie> poswiadczenie(surowe);
  std::string tekst(reinterpret_cast<const char*>(poswiadczenie->CredentialBlob),
                    poswiadczenie->CredentialBlobSize);
  // Wiped while the block is still ours; CredFree gives it back when poswiadczenie goes out of
  // scope.
  if (poswiadczenie->CredentialBlobSize > 0) {
    SecureZeroMemory(poswiadczenie->CredentialBlob, poswiadczenie->CredentialBlobSize);
  }
  if (!utf8::poprawny(tekst)) {
    SecureZeroMemory(tekst.data(), tekst.size());
    return BladMagazynu{"Menedżer poświadczeń: uszkodzone poświadczenie"};
  }
  return std::optional<std::string>{std::move(tekst)};
}

std::optional<BladMagazynu> MenedzerPoswiadczen::zapisz(const std::string& tekst) {
  if (tekst.size() > kNajwiekszaWartosc) {
    return BladMagazynu{"Menedżer poświadczeń: wartość za długa"};
  }
  // Writable copies, because CREDENTIALW takes non-const pointers; they have to stay alive until
  // CredWriteW returns.
  std::wstring cel = platforma::szeroki(cel_);
  std::wstring uzytkownik = kUzytkownik;
  std::wstring komentarz = kKomentarz;
  // A buffer of its own, wiped after the call whatever its outcome.
  std::vector<BYTE> bajty(tekst.begin(), tekst.end());
  CREDENTIALW poswiadczenie{};
  poswiadczenie.Type = CRED_TYPE_GENERIC;
  poswiadczenie.TargetName = cel.data();
  poswiadczenie.UserName = uzytkownik.data();
  poswiadczenie.Comment = komentarz.data();
  poswiadczenie.Persist = CRED_PERSIST_LOCAL_MACHINE;
  poswiadczenie.Flags = 0;
  poswiadczenie.CredentialBlob = bajty.empty() ? nullptr : bajty.data();
  poswiadczenie.CredentialBlobSize = static_cast<DWORD>(bajty.size());
  const BOOL zapisano = CredWriteW(&poswiadczenie, 0);
  // Taken before the wipe, so that no later call can change the code that belongs to CredWriteW.
  const DWORD kod = GetLastError();
  if (!bajty.empty()) SecureZeroMemory(bajty.data(), bajty.size());
  if (!zapisano) return blad("zapis nieudany", kod);
  return std::nullopt;
}

std::optional<BladMagazynu> MenedzerPoswiadczen::usun() {
  const std::wstring cel = platforma::szeroki(cel_);
  if (CredDeleteW(cel.c_str(), CRED_TYPE_GENERIC, 0)) return std::nullopt;
  const DWORD kod = GetLastError();
  if (kod == ERROR_NOT_FOUND) return std::nullopt;
  return blad("usunięcie nieudane", kod);
}

std::unique_ptr<MagazynKlucza> utworz_magazyn_systemowy(const std::string& cel) {
  return std::make_unique<MenedzerPoswiadczen>(cel);
}

}  // namespace axo
