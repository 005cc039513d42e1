/*
 * Wraps one SQLite connection, its prepared statements and its transactions, and turns failed
 * SQLite calls into BladBazy carrying SQLite's message. A statement is prepared, bound, stepped,
 * then read column by column until the next step. Threads share the connection under a recursive
 * lock: wykonaj, wykonaj_skrypt and Transakcja take it themselves, while callers of przygotuj,
 * ostatni_id and zmienione_wiersze must hold it as long as they need a consistent result.
 * Statements must be gone before their Baza, because sqlite3_close refuses to close while any
 * remain.
 */
#include "baza.hpp"

namespace axo::rdzen {

namespace {
[[noreturn]] void zglos(sqlite3* polaczenie, std::string_view co) {
  throw BladBazy(std::string(co) + ": " + (polaczenie ? sqlite3_errmsg(polaczenie) : "brak połączenia"));
}
}  // namespace

Zapytanie::Zapytanie(sqlite3* polaczenie, std::string_view sql) : polaczenie_(polaczenie) {
  if (sqlite3_prepare_v2(polaczenie_, sql.data(), static_cast<int>(sql.size()), &instrukcja_,
                         nullptr) != SQLITE_OK) {
    zglos(polaczenie_, "przygotowanie zapytania");
  }
}

Zapytanie::Zapytanie(Zapytanie&& inne) noexcept
    : polaczenie_(inne.polaczenie_), instrukcja_(inne.instrukcja_) {
  // Finalizing a null statement does nothing, so clearing the source leaves one owner and prevents
  // a double finalize.
  inne.instrukcja_ = nullptr;
}

Zapytanie::~Zapytanie() { sqlite3_finalize(instrukcja_); }

Zapytanie& Zapytanie::wiaz(int indeks, const Wartosc& wartosc) {
  int wynik = SQLITE_OK;
  if (std::holds_alternative<std::nullptr_t>(wartosc)) {
    wynik = sqlite3_bind_null(instrukcja_, indeks);
  } else if (auto* l = std::get_if<std::int64_t>(&wartosc)) {
    wynik = sqlite3_bind_int64(instrukcja_, indeks, *l);
  } else if (auto* r = std::get_if<double>(&wartosc)) {
    wynik = sqlite3_bind_double(instrukcja_, indeks, *r);
  } else {
    const auto& t = std::get<std::string>(wartosc);
    // SQLITE_TRANSIENT makes SQLite copy the text, so wartosc may be a temporary that dies before
    // krok().
    wynik = sqlite3_bind_text64(instrukcja_, indeks, t.data(), t.size(), SQLITE_TRANSIENT,
                                SQLITE_UTF8);
  }
  if (wynik != SQLITE_OK) zglos(polaczenie_, "wiązanie parametru");
  return *this;
}

Zapytanie& Zapytanie::wiaz_wszystkie(const std::vector<Wartosc>& wartosci) {
  // Element 0 goes to parameter 1. A surplus value fails with a range error; parameters left
  // without a value stay NULL.
  for (std::size_t i = 0; i < wartosci.size(); ++i) wiaz(static_cast<int>(i + 1), wartosci[i]);
  return *this;
}

bool Zapytanie::krok() {
  const int wynik = sqlite3_step(instrukcja_);
  if (wynik == SQLITE_ROW) return true;
  if (wynik == SQLITE_DONE) return false;
  zglos(polaczenie_, "wykonanie zapytania");
}

void Zapytanie::wykonaj() {
  while (krok()) {
  }
}

bool Zapytanie::pusta(int kolumna) const {
  return sqlite3_column_type(instrukcja_, kolumna) == SQLITE_NULL;
}
std::int64_t Zapytanie::liczba(int kolumna) const { return sqlite3_column_int64(instrukcja_, kolumna); }
double Zapytanie::rzeczywista(int kolumna) const { return sqlite3_column_double(instrukcja_, kolumna); }
std::string Zapytanie::tekst(int kolumna) const {
  const auto* dane = sqlite3_column_text(instrukcja_, kolumna);
  // The length is read after the text, since fetching the text may convert the column and change
  // its byte count.
  const int dlugosc = sqlite3_column_bytes(instrukcja_, kolumna);
  return dane ? std::string(reinterpret_cast<const char*>(dane), static_cast<std::size_t>(dlugosc))
              : std::string();
}
std::optional<std::string> Zapytanie::tekst_lub_brak(int kolumna) const {
  if (pusta(kolumna)) return std::nullopt;
  return tekst(kolumna);
}

Baza::Baza(const std::filesystem::path& plik) {
  if (sqlite3_open_v2(plik.c_str(), &polaczenie_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // A failed open usually still yields a handle; its message has to be copied before the close
    // frees it.
    std::string opis = polaczenie_ ? sqlite3_errmsg(polaczenie_) : "brak pamięci";
    sqlite3_close(polaczenie_);
    throw BladBazy("otwarcie bazy " + plik.string() + ": " + opis);
  }
  sqlite3_busy_timeout(polaczenie_, 5000);
  wykonaj_skrypt("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL;");
}

Baza::~Baza() { sqlite3_close(polaczenie_); }

void Baza::wykonaj_skrypt(std::string_view sql) {
  std::lock_guard zamek(blokada_);
  char* blad = nullptr;
  // sqlite3_exec needs a terminating zero, which a string_view does not guarantee.
  const std::string tekst(sql);
  if (sqlite3_exec(polaczenie_, tekst.c_str(), nullptr, nullptr, &blad) != SQLITE_OK) {
    std::string opis = blad ? blad : "nieznany błąd";
    sqlite3_free(blad);
    throw BladBazy("skrypt bazy: " + opis);
  }
}

Zapytanie Baza::przygotuj(std::string_view sql) { return Zapytanie(polaczenie_, sql); }

void Baza::wykonaj(std::string_view sql, const std::vector<Wartosc>& parametry) {
  std::lock_guard zamek(blokada_);
  przygotuj(sql).wiaz_wszystkie(parametry).wykonaj();
}

std::int64_t Baza::ostatni_id() const { return sqlite3_last_insert_rowid(polaczenie_); }
int Baza::zmienione_wiersze() const { return sqlite3_changes(polaczenie_); }

// Takes the lock before BEGIN, so another thread's locked writes cannot slip into this
// transaction. Nesting on one thread throws, as SQLite refuses a second BEGIN.
Transakcja::Transakcja(Baza& baza) : baza_(baza), zamek_(baza.blokada()) {
  baza_.wykonaj_skrypt("BEGIN IMMEDIATE");
}

Transakcja::~Transakcja() {
  if (!zatwierdzona_) {
    try {
      baza_.wykonaj_skrypt("ROLLBACK");
    } catch (...) {
    }
  }
}

void Transakcja::zatwierdz() {
  baza_.wykonaj_skrypt("COMMIT");
  // Set only after COMMIT succeeds; if it throws, the destructor still rolls back.
  zatwierdzona_ = true;
}

}  // namespace axo::rdzen
