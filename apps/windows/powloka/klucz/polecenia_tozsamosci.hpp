#pragma once
// Bridge commands of the device identity: loading, creating, saving and deleting the identity
// record, signing protocol texts, answering the realtime challenge and taking the clock offset.
// Each returns the command's JSON result (null for none) and throws BladPolecenia with the Polish
// text sent back to the page.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/blad_polecenia.hpp"
#include "lib/stan.hpp"

namespace axo {

// null without a record; else {kluczPubliczny, deviceId, nazwa, poziom, utworzono}.
nlohmann::json tozsamosc_wczytaj(Stan& stan);

// What `tozsamosc_wczytaj` would answer, when that is known now without waiting: the cached
// record, or null when the read ahead has ended without finding one. nullopt while the store is
// being read, after a failed read ahead, without a read ahead, or when the cached key is broken.
std::optional<nlohmann::json> tozsamosc_bez_czekania(Stan& stan);

// The public key (Base64 text); creates the key after asking for consent when there is none.
nlohmann::json klucz_utworz(Stan& stan);

// Replaces the pairing data of the record; a missing value clears that member. Answers null.
nlohmann::json tozsamosc_zapisz(Stan& stan, const std::optional<std::string>& deviceId,
                                const std::optional<std::string>& nazwa,
                                const std::optional<std::string>& poziom);

// Deletes the record after asking for consent. Answers null.
nlohmann::json tozsamosc_usun(Stan& stan);

// Signs `tekst` when it is one of the three protocol texts; answers the Base64 signature.
nlohmann::json podpisz_tekst(Stan& stan, const std::string& tekst);

// Answers [deviceId, signature of the realtime challenge text for `nonce`].
nlohmann::json rdzen_podpisz_wyzwanie(Stan& stan, const std::string& nonce);

// Stores the clock offset, clamped to a day either way. Answers null.
nlohmann::json ustaw_przesuniecie_zegara(Stan& stan, std::int64_t sekundy);

}  // namespace axo
