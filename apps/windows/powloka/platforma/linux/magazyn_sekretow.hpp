#pragma once
// The device record in the Secret Service (gnome-keyring, KWallet …) through libsecret.
//
// One item in the default collection, found by the schema "pl.kelvra.axo.windows.Urzadzenie"
// with the attribute `cel` = the target name, labelled
// "Klucz urządzenia Kelvra Axo (Ed25519) i identyfikator z parowania". The store is named
// "usluga-sekretow".
//
// Every operation may wait on the keyring's unlock prompt, so callers keep it off the event loop;
// each one is also cancelled after `limit` (the prompt is then dismissed), and its caller stops
// waiting shortly after even when the keyring never reports back. Error texts:
//   kTekstUslugaNiedostepna                              (no Secret Service on the session bus)
//   kTekstZablokowany        (the keyring stays locked: its prompt failed or was dismissed)
//   "Usługa sekretów nie odpowiedziała w ciągu <n> s …"  (the limit passed)
//   "Usługa sekretów: odczyt nieudany (<library message>)"
//   "Usługa sekretów: uszkodzone poświadczenie"        (the stored bytes are not UTF-8)
//   "Usługa sekretów: wartość za długa"                 (over 2560 bytes; the store is untouched)
//   "Usługa sekretów: zapis nieudany (<library message>)"
//   "Usługa sekretów: usunięcie nieudane (<library message>)"
// Nothing talks to D-Bus before the first operation.

#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include "klucz/magazyn_klucza.hpp"

namespace axo {

inline constexpr const char* kTekstUslugaNiedostepna =
    "Usługa sekretów jest niedostępna (w sesji nie działa GNOME Keyring ani KWallet), więc "
    "Kelvra Axo nie może bezpiecznie przechować klucza urządzenia. Uruchom usługę sekretów i "
    "spróbuj ponownie.";
inline constexpr const char* kTekstZablokowany =
    "Pęk kluczy w usłudze sekretów jest zablokowany, a okna odblokowania nie udało się pokazać "
    "albo zostało zamknięte. Odblokuj pęk kluczy i spróbuj ponownie.";

// Long enough for a user to type the keyring password into the prompt.
inline constexpr std::chrono::milliseconds kLimitUslugiSekretow{60'000};

class MagazynSekretow final : public MagazynKlucza {
 public:
  explicit MagazynSekretow(std::string cel, std::chrono::milliseconds limit = kLimitUslugiSekretow)
      : cel_(std::move(cel)), limit_(limit) {}
  std::string nazwa() const override { return "usluga-sekretow"; }
  std::variant<std::optional<std::string>, BladMagazynu> odczytaj() override;
  std::optional<BladMagazynu> zapisz(const std::string& tekst) override;
  std::optional<BladMagazynu> usun() override;

 private:
  std::string cel_;
  std::chrono::milliseconds limit_;
};

}  // namespace axo
