/*
 * Supplies the data routes with formatting, request validation and small database operations. The
 * validators either return a usable value or throw BladApi, which ends the handler at once, so
 * callers need no error branch of their own. The database helpers lock the connection themselves;
 * as that lock is recursive, they can also be called inside a Transakcja on the same thread.
 */
#include "narzedzia.hpp"

#include <sodium.h>

#include <charconv>
#include <ctime>

namespace axo::rdzen::dane {

std::string czas_iso(std::int64_t sekundy) {
  const std::time_t t = static_cast<std::time_t>(sekundy);
  std::tm czesci{};
  gmtime_r(&t, &czesci);
  char bufor[32];
  std::strftime(bufor, sizeof bufor, "%Y-%m-%dT%H:%M:%SZ", &czesci);
  return bufor;
}

std::string nowy_identyfikator(std::string_view przedrostek) {
  unsigned char bajty[8];
  randombytes_buf(bajty, sizeof bajty);
  // Two digits per byte plus the terminating zero that sodium_bin2hex writes: 17 characters for 8
  // bytes.
  char hex[sizeof bajty * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bajty, sizeof bajty);
  return std::string(przedrostek) + "-" + hex;
}

std::size_t dlugosc_znakow(std::string_view tekst) {
  std::size_t n = 0;
  for (const char znak : tekst) {
    // Bytes of the form 10xxxxxx continue a character and are skipped, so "kawę" takes 5 bytes but
    // counts as 4.
    if ((static_cast<unsigned char>(znak) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Strips ASCII white space only. For " ab " the first and last kept positions are 1 and 2, so the
// length is 2 - 1 + 1 = 2.
std::string przytnij(std::string_view tekst) {
  constexpr std::string_view kBiale = " \t\r\n\f\v";
  const auto poczatek = tekst.find_first_not_of(kBiale);
  if (poczatek == std::string_view::npos) return {};
  const auto koniec = tekst.find_last_not_of(kBiale);
  return std::string(tekst.substr(poczatek, koniec - poczatek + 1));
}

void zly_wniosek(const std::string& wiadomosc) { throw BladApi(400, "E_BAD_REQUEST", wiadomosc); }
void nie_znaleziono(const std::string& wiadomosc) { throw BladApi(404, "E_NOT_FOUND", wiadomosc); }
void konflikt(const std::string& wiadomosc) { throw BladApi(409, "E_CONFLICT", wiadomosc); }

namespace {
std::optional<std::int64_t> liczba_calkowita(const std::string& tekst) {
  // Eighteen characters always fit in 64 bits, so overflow cannot occur below.
  if (tekst.empty() || tekst.size() > 18) return std::nullopt;
  std::int64_t wynik = 0;
  const auto [koniec, blad] = std::from_chars(tekst.data(), tekst.data() + tekst.size(), wynik);
  // The whole text must be consumed: "12a", " 12" and "+12" are refused, while "-12" passes here
  // and is left to the callers' range checks.
  if (blad != std::errc() || koniec != tekst.data() + tekst.size()) return std::nullopt;
  return wynik;
}
}  // namespace

std::int64_t parametr_liczbowy(const Zadanie& zadanie, const std::string& nazwa,
                               std::int64_t domyslna, std::int64_t najmniej,
                               std::int64_t najwiecej) {
  const auto it = zadanie.zapytanie.find(nazwa);
  if (it == zadanie.zapytanie.end()) return domyslna;
  const auto liczba = liczba_calkowita(it->second);
  if (!liczba || *liczba < najmniej || *liczba > najwiecej) {
    zly_wniosek("Parametr " + nazwa + " musi być liczbą całkowitą od " + std::to_string(najmniej) +
                " do " + std::to_string(najwiecej) + ".");
  }
  return *liczba;
}

std::int64_t identyfikator_liczbowy(const std::string& tekst, const std::string& co) {
  const auto liczba = liczba_calkowita(tekst);
  if (!liczba || *liczba < 1) zly_wniosek("Nieprawidłowy identyfikator: " + co + ".");
  return *liczba;
}

// Returns a reference either to the shared empty object or into zadanie itself, so zadanie must
// outlive the result.
const nlohmann::json& cialo_obiekt(const Zadanie& zadanie) {
  static const nlohmann::json kPusty = nlohmann::json::object();
  if (zadanie.cialo.is_null()) return kPusty;
  if (!zadanie.cialo.is_object()) zly_wniosek("Treść żądania musi być obiektem JSON.");
  return zadanie.cialo;
}

std::optional<std::string> pole_tekstowe(const nlohmann::json& obiekt, const std::string& nazwa) {
  const auto it = obiekt.find(nazwa);
  if (it == obiekt.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) zly_wniosek("Pole " + nazwa + " musi być tekstem.");
  return it->get<std::string>();
}

// Only absence or null is refused; an empty string passes, and callers that need content must
// check for it.
std::string wymagane_pole_tekstowe(const nlohmann::json& obiekt, const std::string& nazwa) {
  auto wartosc = pole_tekstowe(obiekt, nazwa);
  if (!wartosc) zly_wniosek("Brak pola " + nazwa + ".");
  return *wartosc;
}

std::string aktor_urzadzenia(const Zadanie& zadanie) { return "device:" + zadanie.urzadzenie; }

std::int64_t zapisz_audyt(Baza& baza, std::int64_t teraz, const WpisAudytu& wpis) {
  // Held across the insert and the id read, since another thread's insert on the same connection
  // would otherwise change the last row id.
  std::lock_guard zamek(baza.blokada());
  baza.wykonaj(
      "INSERT INTO audyt (ts, aktor, czynnosc, poziom, wynik, do_cofniecia, cofniecie, opis) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      {teraz, wpis.aktor, wpis.czynnosc, wpis.poziom, wpis.wynik,
       std::int64_t{wpis.do_cofniecia ? 1 : 0},
       wpis.cofniecie.is_null() ? Wartosc{nullptr} : Wartosc{wpis.cofniecie.dump()}, wpis.opis});
  return baza.ostatni_id();
}

std::optional<std::string> odczytaj_wartosc(Baza& baza, const std::string& klucz) {
  // Declared before the statement, so the statement is finalized while the lock is still held.
  std::lock_guard zamek(baza.blokada());
  auto zapytanie = baza.przygotuj("SELECT wartosc FROM dane_wartosci WHERE klucz = ?");
  zapytanie.wiaz(1, klucz);
  if (!zapytanie.krok()) return std::nullopt;
  return zapytanie.tekst(0);
}

void zapisz_wartosc(Baza& baza, const std::string& klucz, const std::string& wartosc) {
  // Inserting and updating in one statement avoids a gap between checking for the key and writing
  // it. The upsert relies on klucz being unique in the table.
  baza.wykonaj(
      "INSERT INTO dane_wartosci (klucz, wartosc) VALUES (?, ?) "
      "ON CONFLICT(klucz) DO UPDATE SET wartosc = excluded.wartosc",
      {klucz, wartosc});
}

bool tabela_istnieje(Baza& baza, const std::string& nazwa) {
  std::lock_guard zamek(baza.blokada());
  auto zapytanie = baza.przygotuj("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
  zapytanie.wiaz(1, nazwa);
  return zapytanie.krok();
}

}  // namespace axo::rdzen::dane
