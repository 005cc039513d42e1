#pragma once
// The system's secret store for the device record (Secret Service on Linux, Credential Manager
// on Windows).

#include <memory>
#include <string>

#include "klucz/magazyn_klucza.hpp"

namespace axo {

// `cel` names the stored item, e.g. "Kelvra Axo/urzadzenie".
std::unique_ptr<MagazynKlucza> utworz_magazyn_systemowy(const std::string& cel);

}  // namespace axo
