#pragma once
// SQLite access for the local core: one connection, prepared statements only.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace axo::rdzen {

class BladBazy : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value bound to a statement parameter.
using Wartosc = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

class Zapytanie {
 public:
  Zapytanie(sqlite3* polaczenie, std::string_view sql);
  Zapytanie(const Zapytanie&) = delete;
  Zapytanie& operator=(const Zapytanie&) = delete;
  Zapytanie(Zapytanie&& inne) noexcept;
  ~Zapytanie();

  // Parameters are numbered from 1 as in SQLite.
  Zapytanie& wiaz(int indeks, const Wartosc& wartosc);
  Zapytanie& wiaz_wszystkie(const std::vector<Wartosc>& wartosci);
  // Advances to the next row; false when done.
  bool krok();
  void wykonaj();  // runs to completion

  bool pusta(int kolumna) const;
  std::int64_t liczba(int kolumna) const;
  double rzeczywista(int kolumna) const;
  std::string tekst(int kolumna) const;
  std::optional<std::string> tekst_lub_brak(int kolumna) const;

 private:
  sqlite3* polaczenie_;
  sqlite3_stmt* instrukcja_ = nullptr;
};

class Baza {
 public:
  explicit Baza(const std::filesystem::path& plik);  // ":memory:" works too
  Baza(const Baza&) = delete;
  Baza& operator=(const Baza&) = delete;
  ~Baza();

  // Runs statements without parameters (schema, pragmas).
  void wykonaj_skrypt(std::string_view sql);
  Zapytanie przygotuj(std::string_view sql);
  // Runs one statement with parameters to completion.
  void wykonaj(std::string_view sql, const std::vector<Wartosc>& parametry = {});
  std::int64_t ostatni_id() const;
  int zmienione_wiersze() const;

  // Every access from server threads goes through this lock; transactions hold it throughout.
  std::recursive_mutex& blokada() { return blokada_; }

 private:
  sqlite3* polaczenie_ = nullptr;
  std::recursive_mutex blokada_;
};

// BEGIN IMMEDIATE on construction, ROLLBACK unless zatwierdz() was called.
class Transakcja {
 public:
  explicit Transakcja(Baza& baza);
  ~Transakcja();
  void zatwierdz();

 private:
  Baza& baza_;
  std::unique_lock<std::recursive_mutex> zamek_;
  bool zatwierdzona_ = false;
};

}  // namespace axo::rdzen
