/*
 * Manages paired devices: it creates the tables, issues one-time pairing codes, registers devices
 * that present such a code, revokes them and lists them. A registration passes the rate limit, the
 * body checks and the signature check before the code is looked up, and the code is spent in the
 * same transaction that stores the device. Wrong codes are counted per peer in memory under a
 * separate mutex, so the count does not depend on the database transaction and starts empty after
 * a restart.
 */
#include "serwer/urzadzenia.hpp"

#include <sodium.h>

#include "serwer/narzedzia.hpp"
#include "serwer/trasowanie.hpp"

namespace axo::rdzen {

void utworz_schemat_serwera(Baza& baza) {
  // IF NOT EXISTS makes this repeatable on an existing database without touching its data. It also
  // means that a column added here does not reach a table that already exists. SQLite treats NULLs
  // as distinct in a UNIQUE constraint, so messages without a klient_id do not collide within a
  // conversation.
  baza.wykonaj_skrypt(R"SQL(
CREATE TABLE IF NOT EXISTS urzadzenia (id TEXT PRIMARY KEY, nazwa TEXT NOT NULL, typ TEXT NOT NULL,
  poziom TEXT NOT NULL, klucz_publiczny TEXT NOT NULL /* standard Base64 */,
  utworzono INTEGER NOT NULL, ostatnio INTEGER, odwolano INTEGER);
CREATE TABLE IF NOT EXISTS kody_parowania (kod TEXT PRIMARY KEY, poziom TEXT NOT NULL,
  utworzono INTEGER NOT NULL, wygasa INTEGER NOT NULL, uzyto INTEGER, urzadzenie TEXT);
CREATE TABLE IF NOT EXISTS uzyte_nonce (urzadzenie TEXT NOT NULL, nonce TEXT NOT NULL,
  wygasa INTEGER NOT NULL, PRIMARY KEY (urzadzenie, nonce)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS uzyte_nonce_wygasa ON uzyte_nonce (wygasa);
CREATE TABLE IF NOT EXISTS zdarzenia (seq INTEGER PRIMARY KEY, koperta TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS rozmowy (id TEXT PRIMARY KEY, tytul TEXT, utworzono INTEGER NOT NULL,
  zmieniono INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS wiadomosci (nr INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE, rozmowa TEXT NOT NULL REFERENCES rozmowy (id) ON DELETE CASCADE,
  rola TEXT NOT NULL, tekst TEXT NOT NULL, status TEXT NOT NULL, klient_id TEXT,
  utworzono INTEGER NOT NULL, UNIQUE (rozmowa, klient_id));
CREATE INDEX IF NOT EXISTS wiadomosci_rozmowa ON wiadomosci (rozmowa, nr);
)SQL");
}

// Lets a user type the code in groups or small letters: "abcde-12345" becomes "ABCDE12345". Any
// other character, including a non-ASCII letter, rejects the whole code instead of being dropped.
std::optional<std::string> normalizuj_kod(std::string_view kod) {
  std::string wynik;
  for (const char z : kod) {
    if (z == ' ' || z == '\t' || z == '\n' || z == '\r' || z == '\f' || z == '\v' || z == '-') {
      continue;
    }
    if (z >= 'a' && z <= 'z') {
      wynik.push_back(static_cast<char>(z - 'a' + 'A'));
    } else if ((z >= 'A' && z <= 'Z') || (z >= '0' && z <= '9')) {
      wynik.push_back(z);
    } else {
      return std::nullopt;
    }
    // Stops at the eleventh kept character, so a very long input is not copied in full.
    if (wynik.size() > 10) return std::nullopt;
  }
  if (wynik.size() != 10) return std::nullopt;
  return wynik;
}

std::string utworz_kod_parowania(Baza& baza, std::string_view poziom, std::int64_t teraz) {
  static constexpr std::string_view kZnaki = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  if (poziom != "full" && poziom != "browser") {
    throw BladApi(400, "E_BAD_REQUEST", "Poziom dostępu musi być \"full\" albo \"browser\".");
  }
  // A repeated call answers 1, which is not an error; a negative result alone means failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium: inicjalizacja nieudana");
  for (;;) {
    std::string kod;
    for (int i = 0; i < 10; ++i) {
      // randombytes_uniform picks each of the 36 characters with equal chance, which a plain
      // remainder of a random number would not.
      kod.push_back(kZnaki[randombytes_uniform(static_cast<std::uint32_t>(kZnaki.size()))]);
    }
    // The lock covers both the INSERT and the row count read after it, so the count cannot come
    // from another thread's statement.
    std::lock_guard zamek(baza.blokada());
    baza.wykonaj(
        "INSERT OR IGNORE INTO kody_parowania (kod, poziom, utworzono, wygasa) VALUES (?, ?, ?, ?)",
        {kod, std::string(poziom), teraz, teraz + kWaznoscKoduSekundy});
    // A code that already exists is ignored by the INSERT and changes 0 rows, so the loop draws a
    // new one.
    if (baza.zmienione_wiersze() == 1) return kod;
  }
}

bool odwolaj_urzadzenie(Baza& baza, std::string_view urzadzenie, std::int64_t teraz) {
  std::lock_guard zamek(baza.blokada());
  // Existence is checked separately because the UPDATE changes no row both for an unknown device
  // and for one already revoked.
  auto zapytanie = baza.przygotuj("SELECT 1 FROM urzadzenia WHERE id = ?");
  zapytanie.wiaz(1, std::string(urzadzenie));
  if (!zapytanie.krok()) return false;
  baza.wykonaj("UPDATE urzadzenia SET odwolano = ? WHERE id = ? AND odwolano IS NULL",
               {teraz, std::string(urzadzenie)});
  return true;
}

namespace {
[[noreturn]] void zle_dane(std::string wiadomosc) {
  throw BladApi(400, "E_BAD_REQUEST", std::move(wiadomosc));
}

// The returned reference points into cialo, so the parsed body must outlive it.
const std::string& tekst_pola(const nlohmann::json& cialo, const char* nazwa) {
  const auto it = cialo.find(nazwa);
  if (it == cialo.end() || !it->is_string()) {
    zle_dane(std::string("Pole ") + nazwa + " musi być tekstem.");
  }
  return it->get_ref<const std::string&>();
}
}  // namespace

// Drops mistakes that have left the window, then compares the rest with the limit. With mistakes
// at 100, 110, 120, 130 and 140, the peer is blocked at 159; at 160 the first one expires, four
// remain and it may try again.
bool Rejestracja::zablokowany(const std::string& nadawca, std::int64_t teraz) {
  std::lock_guard zamek(blokada_);
  auto it = pomylki_.find(nadawca);
  if (it == pomylki_.end()) return false;
  auto& czasy = it->second;
  while (!czasy.empty() && czasy.front() <= teraz - kOknoProb) czasy.pop_front();
  if (czasy.empty()) {
    pomylki_.erase(it);
    return false;
  }
  return static_cast<int>(czasy.size()) >= kLimitProb;
}

void Rejestracja::odnotuj_pomylke(const std::string& nadawca, std::int64_t teraz) {
  std::lock_guard zamek(blokada_);
  if (pomylki_.size() > 4096) {
    // Many peers: forget those whose last mistake left the window.
    std::erase_if(pomylki_, [teraz](const auto& wpis) {
      return wpis.second.empty() || wpis.second.back() <= teraz - kOknoProb;
    });
  }
  // Times are appended in call order, so the front is the oldest. Keeping the last kLimitProb of
  // them is enough to decide the limit and bounds the memory used per peer.
  auto& czasy = pomylki_[nadawca];
  czasy.push_back(teraz);
  while (czasy.size() > static_cast<std::size_t>(kLimitProb)) czasy.pop_front();
}

nlohmann::json Rejestracja::zarejestruj(std::string_view cel, std::string_view cialo,
                                        const NaglowkiPodpisu& naglowki, const std::string& nadawca,
                                        std::int64_t teraz) {
  if (zablokowany(nadawca, teraz)) {
    throw BladApi(429, "E_RATE_LIMITED", "Zbyt wiele błędnych kodów parowania. Odczekaj minutę.");
  }
  // Must run before the parse, which recurses on nesting.
  if (!glebokosc_json_dopuszczalna(cialo, 16)) zle_dane("Treść żądania jest zbyt zagnieżdżona.");
  // With exceptions turned off, malformed JSON gives a discarded value, which is answered as a bad
  // request.
  const auto dane = nlohmann::json::parse(cialo, nullptr, false);
  if (dane.is_discarded() || !dane.is_object()) {
    zle_dane("Treść żądania musi być obiektem JSON.");
  }
  // kod, typ and klucz are references into dane, while nazwa is a trimmed copy, so a name made of
  // spaces alone is refused as empty.
  const std::string& kod = tekst_pola(dane, "pairingCode");
  const std::string nazwa = przytnij(tekst_pola(dane, "deviceName"));
  const std::string& typ = tekst_pola(dane, "deviceType");
  const std::string& klucz = tekst_pola(dane, "publicKey");
  if (nazwa.empty() || liczba_znakow(nazwa) > 60) {
    zle_dane("Nazwa urządzenia musi mieć od 1 do 60 znaków.");
  }
  if (typ.empty() || typ.size() > 32) zle_dane("Nieprawidłowy typ urządzenia.");
  // The decoded key serves just to check the encoding and length; the Base64 text is what gets
  // verified against and stored.
  const auto klucz_surowy = z_base64_standard(klucz);
  if (!klucz_surowy || klucz_surowy->size() != crypto_sign_PUBLICKEYBYTES) {
    zle_dane("Klucz publiczny musi być kluczem Ed25519 w Base64.");
  }
  // The device has no row yet, so the key from the body itself is passed on. A failure thrown here
  // comes before the code lookup, so it neither spends the code nor counts as a wrong one.
  weryfikator_.sprawdz_rejestracje(cel, cialo, naglowki, klucz, teraz);

  const auto znormalizowany = normalizuj_kod(kod);
  if (!znormalizowany) {
    odnotuj_pomylke(nadawca, teraz);
    throw BladApi(400, "E_PAIRING_CODE_INVALID",
                  "Kod parowania jest nieprawidłowy lub został już użyty.");
  }
  const std::string urzadzenie = losowy_identyfikator("urz");
  std::string poziom;
  {
    Transakcja transakcja(baza_);
    auto zapytanie =
        baza_.przygotuj("SELECT poziom, wygasa, uzyto FROM kody_parowania WHERE kod = ?");
    zapytanie.wiaz(1, *znormalizowany);
    // An unknown code and a used one give the same answer and both count as mistakes. The count is
    // kept outside the database, so abandoning the transaction does not undo it.
    if (!zapytanie.krok() || !zapytanie.pusta(2)) {
      odnotuj_pomylke(nadawca, teraz);
      throw BladApi(400, "E_PAIRING_CODE_INVALID",
                    "Kod parowania jest nieprawidłowy lub został już użyty.");
    }
    // The expiry second itself is already too late: a code made at 1000 expires at 1600, works at
    // 1599 and is refused at 1600.
    if (zapytanie.liczba(1) <= teraz) {
      throw BladApi(400, "E_PAIRING_CODE_EXPIRED", "Kod parowania wygasł.");
    }
    poziom = zapytanie.tekst(0);
    // Spending the code and adding the device belong together: a failure between them must not
    // leave a used code without a device, or a device with the code still open.
    baza_.wykonaj("UPDATE kody_parowania SET uzyto = ?, urzadzenie = ? WHERE kod = ?",
                  {teraz, urzadzenie, *znormalizowany});
    baza_.wykonaj(
        "INSERT INTO urzadzenia (id, nazwa, typ, poziom, klucz_publiczny, utworzono, ostatnio) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        {urzadzenie, nazwa, typ, poziom, klucz, teraz, teraz});
    transakcja.zatwierdz();
  }
  return {{"deviceId", urzadzenie},
          {"level", poziom},
          {"name", nazwa},
          {"deviceType", typ},
          {"createdAt", czas_iso(teraz)}};
}

// The handler captures baza by reference, so the database must outlive the route list. Revoked
// devices stay in the answer, marked by revokedAt.
void zarejestruj_trasy_urzadzen(std::vector<Trasa>& trasy, Baza& baza) {
  trasy.push_back({"GET", "/api/urzadzenia", [&baza](const Zadanie&) {
                     std::lock_guard zamek(baza.blokada());
                     auto zapytanie = baza.przygotuj(
                         "SELECT id, nazwa, typ, poziom, utworzono, ostatnio, odwolano "
                         "FROM urzadzenia ORDER BY utworzono, id");
                     // Starts as an explicit array so that an empty table gives [] and not null.
                     auto elementy = nlohmann::json::array();
                     while (zapytanie.krok()) {
                       nlohmann::json element = {{"deviceId", zapytanie.tekst(0)},
                                                 {"name", zapytanie.tekst(1)},
                                                 {"deviceType", zapytanie.tekst(2)},
                                                 {"level", zapytanie.tekst(3)},
                                                 {"createdAt", czas_iso(zapytanie.liczba(4))}};
                       if (!zapytanie.pusta(5)) element["lastSeen"] = czas_iso(zapytanie.liczba(5));
                       if (!zapytanie.pusta(6)) {
                         element["revokedAt"] = czas_iso(zapytanie.liczba(6));
                       }
                       elementy.push_back(std::move(element));
                     }
                     Odpowiedz odpowiedz;
                     odpowiedz.cialo = {{"items", std::move(elementy)}};
                     return odpowiedz;
                   }});
}

}  // namespace axo::rdzen
