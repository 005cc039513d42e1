/*
 * Shared fixture that runs the data routes without a network. SetUp builds a database in a new
 * temporary directory, adds two devices, seeds demonstration data and registers the routes; a test
 * then calls a route by method and path pattern, and the handler runs directly in the test's
 * thread. Successful answers come back as values, while API errors arrive as exceptions that
 * kod_bledu turns into codes. Published events collect in memory until a test clears them.
 */
#pragma once
// A data module on a fresh temporary database, with two paired devices (full and browser) and a
// publisher that records what it was asked to publish. Routes are called directly.

#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "baza.hpp"
#include "dane/dane.hpp"
#include "obsluga.hpp"

namespace axo::rdzen::testy {

// A fixed clock used for seeding and for every call, so time windows give the same result on any
// day.
inline constexpr std::int64_t kTeraz = 1'800'000'000;

// Stands in for the real publisher and keeps every event in order. It never empties itself, so a
// test that cares about one step clears zdarzenia first.
struct ZapisanePublikacje : Publikator {
  std::vector<std::pair<std::string, nlohmann::json>> zdarzenia;
  void opublikuj(const std::string& typ, const nlohmann::json& dane) override {
    zdarzenia.emplace_back(typ, dane);
  }
  bool bylo(const std::string& typ) const {
    for (const auto& [t, _] : zdarzenia) {
      if (t == typ) return true;
    }
    return false;
  }
};

// A fresh Ed25519 key pair per object, with helpers that give the public key and signatures as
// standard Base64 with padding.
struct KluczUrzadzenia {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publiczny{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> prywatny{};
  KluczUrzadzenia() { crypto_sign_keypair(publiczny.data(), prywatny.data()); }
  std::string publiczny_base64() const {
    // The libsodium length includes the closing zero byte: a 32-byte key needs 44 characters plus
    // one. The string is cut at that zero afterwards, otherwise it would be stored with a stray
    // null at its end.
    std::string wynik(sodium_base64_ENCODED_LEN(publiczny.size(), sodium_base64_VARIANT_ORIGINAL),
                      '\0');
    sodium_bin2base64(wynik.data(), wynik.size(), publiczny.data(), publiczny.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    wynik.resize(wynik.find('\0'));
    return wynik;
  }
  std::string podpisz(const std::string& tekst) const {
    std::array<unsigned char, crypto_sign_BYTES> podpis{};
    // The length output may be null because a detached signature has a fixed size of 64 bytes.
    crypto_sign_detached(podpis.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(tekst.data()), tekst.size(),
                         prywatny.data());
    std::string wynik(sodium_base64_ENCODED_LEN(podpis.size(), sodium_base64_VARIANT_ORIGINAL),
                      '\0');
    sodium_bin2base64(wynik.data(), wynik.size(), podpis.data(), podpis.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    wynik.resize(wynik.find('\0'));
    return wynik;
  }
};

class DaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    // A writable array and not a pointer to a literal, because mkdtemp replaces the X characters
    // in place.
    char wzor[] = "/tmp/axo-dane-XXXXXX";
    ASSERT_NE(mkdtemp(wzor), nullptr);
    katalog = wzor;
    baza = std::make_unique<Baza>(katalog / "rdzen.db");
    // The server owns the devices table; this is its layout.
    baza->wykonaj_skrypt(
        "CREATE TABLE urzadzenia (id TEXT PRIMARY KEY, nazwa TEXT NOT NULL, typ TEXT NOT NULL, "
        "poziom TEXT NOT NULL, klucz_publiczny TEXT NOT NULL, utworzono INTEGER NOT NULL, "
        "ostatnio INTEGER, odwolano INTEGER)");
    dodaj_urzadzenie("komputer-1", "full", klucz);
    dodaj_urzadzenie("przegladarka-1", "browser", klucz_przegladarki);
    // Seeding comes before route registration, so the handlers start with a filled database.
    przygotuj_dane(*baza, kTeraz);
    zarejestruj_trasy_danych(trasy, *baza, publikacje, katalog);
  }

  void TearDown() override {
    // The routes were registered with references to the database and the publisher, so they go
    // first. The database is then closed before its directory is deleted.
    trasy.clear();
    baza.reset();
    std::filesystem::remove_all(katalog);
  }

  void dodaj_urzadzenie(const std::string& id, const std::string& poziom,
                        const KluczUrzadzenia& k) {
    // The id doubles as the name. ostatnio and odwolano are left out and stay NULL, and the device
    // counts as paired 100 seconds before the test clock.
    baza->wykonaj(
        "INSERT INTO urzadzenia (id, nazwa, typ, poziom, klucz_publiczny, utworzono) "
        "VALUES (?, ?, 'windows', ?, ?, ?)",
        {id, id, poziom, k.publiczny_base64(), kTeraz - 100});
  }

  // Compares the pattern literally, placeholders included, so callers pass "/api/pamiec/{}" and
  // give the id separately. A mistyped route throws a plain runtime_error, which kod_bledu does
  // not catch, so it cannot pass for an API error.
  const Trasa& trasa(const std::string& metoda, const std::string& wzorzec) const {
    for (const auto& t : trasy) {
      if (t.metoda == metoda && t.wzorzec == wzorzec) return t;
    }
    throw std::runtime_error("brak trasy " + metoda + " " + wzorzec);
  }

  // Calls the route as the server would for the full-access device.
  Odpowiedz wywolaj(const std::string& metoda, const std::string& wzorzec,
                    std::vector<std::string> parametry = {},
                    std::map<std::string, std::string> zapytanie = {},
                    nlohmann::json cialo = nullptr) {
    Zadanie z;
    z.metoda = metoda;
    // The path keeps the unfilled pattern; handlers get the actual values through parametry.
    z.sciezka = wzorzec;
    z.parametry = std::move(parametry);
    z.zapytanie = std::move(zapytanie);
    z.cialo = std::move(cialo);
    // A null body stands for no body at all and gives an empty raw text, while an empty object
    // gives "{}".
    z.surowe_cialo = z.cialo.is_null() ? "" : z.cialo.dump();
    z.urzadzenie = "komputer-1";
    z.poziom = "full";
    z.teraz = kTeraz;
    return trasa(metoda, wzorzec).obsluga(z);
  }

  // The `items` of a list answer, by value (safe to loop over).
  nlohmann::json pozycje(const std::string& metoda, const std::string& wzorzec,
                         std::vector<std::string> parametry = {},
                         std::map<std::string, std::string> zapytanie = {}) {
    return wywolaj(metoda, wzorzec, std::move(parametry), std::move(zapytanie)).cialo["items"];
  }

  // The error code a call fails with, or "" when it succeeds.
  std::string kod_bledu(const std::string& metoda, const std::string& wzorzec,
                        std::vector<std::string> parametry = {},
                        std::map<std::string, std::string> zapytanie = {},
                        nlohmann::json cialo = nullptr) {
    // Only BladApi is caught; any other exception escapes and fails the test.
    try {
      wywolaj(metoda, wzorzec, std::move(parametry), std::move(zapytanie), std::move(cialo));
      return "";
    } catch (const BladApi& blad) {
      return blad.kod;
    }
  }

  std::filesystem::path katalog;
  std::unique_ptr<Baza> baza;
  ZapisanePublikacje publikacje;
  std::vector<Trasa> trasy;
  KluczUrzadzenia klucz;
  KluczUrzadzenia klucz_przegladarki;
};

}  // namespace axo::rdzen::testy
