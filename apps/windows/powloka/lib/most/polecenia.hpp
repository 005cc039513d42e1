#pragma once
// The shell's command table: every command a page may call through the bridge, with its
// arguments and its thread.

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/most/dyspozytor.hpp"
#include "lib/skroty.hpp"
#include "lib/stan.hpp"

namespace axo::most {

// The table of all commands. `pusty` does nothing and answers null: it measures the bridge alone.
Dyspozytor polecenia_powloki();

// {coreUrl, wersja, ochronaKlucza, skrotOkna, skrotPomocnika, skrzynkiPoczty}; never fails.
nlohmann::ordered_json konfiguracja(Stan& stan);

// The answers a document gets before it asks (the page's bridge takes each once): {konfiguracja}
// always, and {tozsamosc_wczytaj} when its answer is known now (tozsamosc_bez_czekania). Never
// waits.
nlohmann::ordered_json odpowiedzi_zawczasu(Stan& stan);

// {sparowane, deviceId, coreUrl, ochronaKlucza, zgoda}; never fails (an unreadable record counts
// as no device identifier).
nlohmann::ordered_json stan_urzadzenia(Stan& stan);

// Operations the platform bridge answers itself (window operations and the HTTP facility for
// pages), with their argument names. The bridge refuses an "okno:" or "http:" name that is not
// listed here, so this list and the command table are the whole set of names a page can call.
struct OperacjaMostu {
  std::string_view nazwa;
  std::vector<std::string_view> argumenty;
};
const std::vector<OperacjaMostu>& operacje_mostu();
bool operacja_mostu_znana(std::string_view nazwa);

// The command manifest: {"polecenia": {name: [argument names]}} over the command table and the
// bridge's own operations, for the interface's tests.
nlohmann::ordered_json manifest_polecen();

}  // namespace axo::most
