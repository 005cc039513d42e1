#pragma once
// Canonical JSON of a value, the text whose SHA-256 a device signs when it confirms an action.
// Object keys are ordered by UTF-16 code units, numbers are written as the shortest decimal that
// reads back to the same double (in the form a browser prints them), no white space anywhere.

#include <nlohmann/json.hpp>
#include <string>

namespace axo::rdzen {

std::string kanoniczny_json(const nlohmann::json& wartosc);

// A double as a browser writes it: 1, 0.5, 1e+21, 1e-7; -0 gives 0; NaN and infinities give null.
std::string liczba_jak_w_przegladarce(double liczba);

}  // namespace axo::rdzen
