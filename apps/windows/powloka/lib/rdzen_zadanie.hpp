#pragma once
// The signed request the shell performs itself on behalf of the helper windows: checks the
// target, signs the request text with the device key and sends it to the configured core.
// Blocking; the bridge runs it on a worker thread.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/blad_polecenia.hpp"
#include "lib/stan.hpp"

namespace axo {

// Overall time limit of one exchange with the core in the product.
inline constexpr std::chrono::milliseconds RDZEN_LIMIT_CZASU{20000};

// Largest body of an answer that is handed back, in bytes.
inline constexpr std::size_t RDZEN_LIMIT_CIALA = 10 * 1024 * 1024;

// Answers {status, body}. Throws BladPolecenia with:
//   "Urządzenie nie jest sparowane z rdzeniem", "Dozwolone są wyłącznie ścieżki /api/…",
//   the texts of signing, "Brak połączenia z rdzeniem: " + the HTTP client's description,
//   or the description of a failed body read when the status is 400 or more.
// `limit` exists so tests can shorten the wait; callers in the product leave the default.
nlohmann::json rdzen_zadanie(Stan& stan, const std::string& metoda, const std::string& cel,
                             const std::optional<std::string>& cialo,
                             std::chrono::milliseconds limit = RDZEN_LIMIT_CZASU);

// True when `cel` starts with "/api/", has no ".." and no white space (ASCII or Unicode).
bool rdzen_cel_dozwolony(std::string_view cel);

}  // namespace axo
