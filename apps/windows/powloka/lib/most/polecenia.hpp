#pragma once
// The shell's command table: every command a page may call through the bridge, with its
// arguments and its thread.

#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/most/dyspozytor.hpp"
#include "lib/stan.hpp"

namespace axo::most {

inline constexpr std::string_view kSkrotOkna = "Ctrl+Alt+Spacja";
inline constexpr std::string_view kSkrotPomocnika = "Ctrl+Spacja";

// The table of all commands. `pusty` does nothing and answers null: it measures the bridge alone.
Dyspozytor polecenia_powloki();

// {coreUrl, wersja, ochronaKlucza, skrotOkna, skrotPomocnika, skrzynkiPoczty}; never fails.
nlohmann::ordered_json konfiguracja(Stan& stan);

// {sparowane, deviceId, coreUrl, ochronaKlucza, zgoda}; never fails (an unreadable record counts
// as no device identifier).
nlohmann::ordered_json stan_urzadzenia(Stan& stan);

}  // namespace axo::most
