#pragma once
// The assistant's data served by the local core: state summary, decisions, agent jobs, autonomy,
// audit log, memory, context, calendar, cost, mail and its queue, credentials, releases.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "baza.hpp"
#include "obsluga.hpp"

namespace axo::rdzen {

// Appends every data route. The handlers keep references to baza and publikator, which must
// outlive the routes; katalog_danych holds the credential key and the releases/ folder.
void zarejestruj_trasy_danych(std::vector<Trasa>& trasy, Baza& baza, Publikator& publikator,
                              const std::filesystem::path& katalog_danych);

// Creates the data tables when missing and, on the very first start only, fills them with demo
// records whose times are relative to teraz (Unix seconds).
void przygotuj_dane(Baza& baza, std::int64_t teraz);

// Adds an entry to the action log for the server's own actions (pairing, revoking a device,
// conversations) and returns its id; the caller publishes "audit.entry" with {"id", "action"}.
// The tables must have been prepared by przygotuj_dane.
std::int64_t dopisz_do_audytu(Baza& baza, std::int64_t teraz, const std::string& aktor,
                              const std::string& czynnosc, const std::string& poziom = "change",
                              const std::string& wynik = "ok");

}  // namespace axo::rdzen
