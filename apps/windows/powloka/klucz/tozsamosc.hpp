#pragma once
// The identity cache in front of the key store and the key operations built on it. Failures are
// thrown as BladPolecenia carrying the Polish text that callers pass on unchanged.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "klucz/kryptografia.hpp"
#include "klucz/zapis.hpp"
#include "lib/blad_polecenia.hpp"
#include "lib/stan.hpp"

namespace axo {

inline constexpr const char* TEKST_USZKODZONE_POSWIADCZENIE = "uszkodzone poświadczenie urządzenia";
inline constexpr const char* TEKST_USZKODZONY_KLUCZ = "uszkodzony klucz urządzenia";
inline constexpr const char* TEKST_BRAK_KLUCZA = "Brak klucza urządzenia";

// The cached record, or the one read from the store (and then cached); nullopt when the store
// holds none. The cache lock is held across the store read so a first load happens once.
std::optional<Zapis> wczytaj_zapis(Stan& stan);

// Starts `wczytaj_zapis` on a thread of its own, so that the secret store answers while the
// window and its page are still loading; the next `wczytaj_zapis_zawczasu` takes its outcome.
void zacznij_odczyt_zawczasu(std::shared_ptr<Stan> stan);

// The outcome of the read started ahead (waiting for it when it still runs) the first time it is
// called after `zacznij_odczyt_zawczasu`: the record as cached now, none, or the read's error;
// otherwise, and without a read ahead, `wczytaj_zapis`.
std::optional<Zapis> wczytaj_zapis_zawczasu(Stan& stan);

// Writes the record to the store, then replaces the cached one. On failure both stay as they were.
void zapisz_zapis(Stan& stan, const Zapis& zapis);

// Decodes the record's seed and derives its key pair ("uszkodzony klucz urządzenia" if broken).
KluczUrzadzenia klucz_z_zapisu(const Zapis& zapis);

// The public key (Base64); creates and stores a new key when there is no record.
std::string zapewnij_klucz(Stan& stan);

// Ed25519 signature of `bajty` with the device key, standard Base64 (88 characters).
std::string podpisz(Stan& stan, std::string_view bajty);

// The stored device identifier; nullopt also when the record cannot be read. Never throws.
std::optional<std::string> identyfikator_urzadzenia(Stan& stan) noexcept;

}  // namespace axo
