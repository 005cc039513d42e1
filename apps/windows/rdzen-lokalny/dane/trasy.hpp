#pragma once
// Route groups of the data module; dane.cpp puts them together.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "baza.hpp"
#include "obsluga.hpp"

namespace axo::rdzen::dane {

// State summary, decisions, agent jobs, context, calendar, cost.
void trasy_przegladu(std::vector<Trasa>& trasy, Baza& baza, Publikator& publikator);
void trasy_autonomii(std::vector<Trasa>& trasy, Baza& baza, Publikator& publikator);
// The audit log with undo, and memory, whose changes undo restores.
void trasy_audytu_i_pamieci(std::vector<Trasa>& trasy, Baza& baza, Publikator& publikator);
// Mail, drafts and the sending queue.
void trasy_poczty(std::vector<Trasa>& trasy, Baza& baza, Publikator& publikator);
void trasy_dostepow(std::vector<Trasa>& trasy, Baza& baza, Publikator& publikator,
                    const std::filesystem::path& katalog_danych);
void trasy_wydan(std::vector<Trasa>& trasy, const std::filesystem::path& katalog_danych);

// Sets a category's level ("*" for the default) within the server's limits; answers the previous
// level. Level 3 is refused with E_FORBIDDEN, a level above lockedMaxLevel with E_CONFLICT.
std::int64_t ustaw_poziom_autonomii(Baza& baza, const std::string& kategoria, std::int64_t poziom);

// Counts used by the state summary and the context.
std::int64_t liczba_oczekujacych_decyzji(Baza& baza);
std::int64_t liczba_zadan_do_zatwierdzenia(Baza& baza);
std::int64_t liczba_pracujacych_agentow(Baza& baza);

// Records a finished piece of background work with its cost (a job and one assistant call).
// Called inside the caller's transaction; the caller publishes "agents.state" after commit.
void zapisz_prace_agenta(Baza& baza, std::int64_t teraz, const std::string& tytul,
                         const std::string& rola, double koszt);

}  // namespace axo::rdzen::dane
