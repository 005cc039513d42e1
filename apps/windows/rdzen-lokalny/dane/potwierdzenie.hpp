#pragma once
// Confirmation of an action signed with the requesting device's key: the device signs
// "KELVRA-AXO-CONFIRM-V1", its id, the action name, SHA-256 of the canonical JSON of the payload
// and signedAt, one per line.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "baza.hpp"

namespace axo::rdzen::dane {

// How far signedAt may be from the core's clock, either way.
constexpr std::int64_t kOknoPotwierdzenia = 300;

std::string tekst_potwierdzenia(const std::string& urzadzenie, const std::string& czynnosc,
                                const nlohmann::json& tresc, std::int64_t podpisano);

// Throws BladApi 403 E_CONFIRMATION_REQUIRED unless `potwierdzenie` ({method, signedAt,
// signature}) is a valid signature of `tresc` for `czynnosc` by the active device `urzadzenie`.
void sprawdz_potwierdzenie(Baza& baza, const std::string& urzadzenie, const std::string& czynnosc,
                           const nlohmann::json& tresc, const nlohmann::json& potwierdzenie,
                           std::int64_t teraz);

}  // namespace axo::rdzen::dane
