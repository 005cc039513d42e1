#pragma once
// Helpers shared by the data routes: times, identifiers, request checks, audit entries.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "baza.hpp"
#include "obsluga.hpp"

namespace axo::rdzen::dane {

// Unix seconds as ISO 8601 in UTC, e.g. 2026-12-15T04:00:00Z.
std::string czas_iso(std::int64_t sekundy);

// A random identifier: prefix, "-", 16 lower-case hexadecimal digits.
std::string nowy_identyfikator(std::string_view przedrostek);

// Number of Unicode code points of a UTF-8 text.
std::size_t dlugosc_znakow(std::string_view tekst);
std::string przytnij(std::string_view tekst);

inline Odpowiedz odpowiedz(nlohmann::json cialo, int status = 200) {
  Odpowiedz wynik;
  wynik.status = status;
  wynik.cialo = std::move(cialo);
  return wynik;
}

[[noreturn]] void zly_wniosek(const std::string& wiadomosc);     // 400 E_BAD_REQUEST
[[noreturn]] void nie_znaleziono(const std::string& wiadomosc);  // 404 E_NOT_FOUND
[[noreturn]] void konflikt(const std::string& wiadomosc);        // 409 E_CONFLICT

// Query parameter `nazwa` as a whole number in [najmniej, najwiecej]; domyslna when absent.
std::int64_t parametr_liczbowy(const Zadanie& zadanie, const std::string& nazwa,
                               std::int64_t domyslna, std::int64_t najmniej,
                               std::int64_t najwiecej);

// A path parameter that must be a positive whole number (mail, queue and audit ids).
std::int64_t identyfikator_liczbowy(const std::string& tekst, const std::string& co);

// The body as an object: an empty body counts as {}; anything but an object is refused.
const nlohmann::json& cialo_obiekt(const Zadanie& zadanie);

// Optional text member: absent or null gives nullopt, another type is refused.
std::optional<std::string> pole_tekstowe(const nlohmann::json& obiekt, const std::string& nazwa);
std::string wymagane_pole_tekstowe(const nlohmann::json& obiekt, const std::string& nazwa);

std::string aktor_urzadzenia(const Zadanie& zadanie);

struct WpisAudytu {
  WpisAudytu(std::string aktor, std::string czynnosc, std::string poziom = "change",
             std::string wynik = "ok", bool do_cofniecia = false,
             nlohmann::json cofniecie = nullptr, std::string opis = {})
      : aktor(std::move(aktor)),
        czynnosc(std::move(czynnosc)),
        poziom(std::move(poziom)),
        wynik(std::move(wynik)),
        do_cofniecia(do_cofniecia),
        cofniecie(std::move(cofniecie)),
        opis(std::move(opis)) {}
  std::string aktor;
  std::string czynnosc;
  std::string poziom = "change";  // read, change, critical
  std::string wynik = "ok";
  bool do_cofniecia = false;
  nlohmann::json cofniecie = nullptr;  // what undo needs, kept with the entry
  std::string opis;
};

// Adds an audit entry and returns its id. The caller publishes "audit.entry" after its commit.
std::int64_t zapisz_audyt(Baza& baza, std::int64_t teraz, const WpisAudytu& wpis);

// Small named values of the data module (default autonomy level, phone counter, demo marker).
std::optional<std::string> odczytaj_wartosc(Baza& baza, const std::string& klucz);
void zapisz_wartosc(Baza& baza, const std::string& klucz, const std::string& wartosc);

// Whether a table exists (the conversation table belongs to the server and may not exist yet).
bool tabela_istnieje(Baza& baza, const std::string& nazwa);

}  // namespace axo::rdzen::dane
