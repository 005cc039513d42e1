// Known folders, the atomic replace, the log's appends and the settings file on Windows.

#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lib/dziennik.hpp"
#include "lib/ustawienia.hpp"
#include "platforma/katalogi.hpp"
#include "platforma/pliki.hpp"
#include "platforma/zegar_i_losowosc.hpp"

namespace axo {
namespace {

namespace fs = std::filesystem;

// Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value. The
// path is freed on failure as well, as the system asks for; CoTaskMemFree accepts null.
std::wstring znany(REFKNOWNFOLDERID id) {
  wchar_t* sciezka = nullptr;
  EXPECT_TRUE(SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &sciezka)));
  std::wstring wynik = sciezka ? sciezka : L"";
  CoTaskMemFree(sciezka);
  return wynik;
}

class KatalogTestu : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t tymczasowy[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, tymczasowy), 0u);
    // The process id and the test name keep parallel runs apart. Windows reuses process ids, so a
    // leftover directory of the same name is removed first.
    katalog =
        fs::path(tymczasowy) / ("axo-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(katalog);
    fs::create_directories(katalog);
  }
  void TearDown() override {
    // With an error code remove_all does not throw, so a file still held open cannot turn the
    // cleanup into a failure.
    std::error_code pominiety;
    fs::remove_all(katalog, pominiety);
  }
  // Gives names without directories, so comparing with a single-element vector also catches a
  // temporary file left next to the target.
  std::vector<fs::path> pliki() const {
    std::vector<fs::path> wynik;
    for (const auto& wpis : fs::directory_iterator(katalog))
      wynik.push_back(wpis.path().filename());
    return wynik;
  }
  fs::path katalog;
};

TEST(Katalogi, RoamingDlaUstawienILocalDlaDziennika) {
  EXPECT_EQ(platforma::katalog_konfiguracji(),
            fs::path(znany(FOLDERID_RoamingAppData)) / "pl.kelvra.axo.windows");
  EXPECT_EQ(platforma::plik_dziennika(),
            fs::path(znany(FOLDERID_LocalAppData)) / "pl.kelvra.axo.windows" / "logs" / "axo.log");
}

TEST_F(KatalogTestu, ZapisAtomowyTworzyIZastepujeBezPlikowTymczasowych) {
  const fs::path plik = katalog / L"ustawienia-zażółć.json";
  ASSERT_FALSE(platforma::zapisz_plik_atomowo(plik, "pierwszy").has_value());
  EXPECT_EQ(platforma::wczytaj_plik(plik), "pierwszy");
  // The explicit length of 6 carries the null byte in the middle; built from the literal alone,
  // the string would end after "dru".
  ASSERT_FALSE(platforma::zapisz_plik_atomowo(plik, std::string("dru\0gi", 6)).has_value());
  EXPECT_EQ(platforma::wczytaj_plik(plik), std::string("dru\0gi", 6));
  EXPECT_EQ(pliki(), std::vector<fs::path>{plik.filename()});
}

TEST_F(KatalogTestu, ZapisAtomowyNieudanyZostawiaStaryPlik) {
  const fs::path plik = katalog / "zajety.json";
  ASSERT_FALSE(platforma::zapisz_plik_atomowo(plik, "stary").has_value());
  // A reader that shares nothing: the replace cannot happen and must say why.
  HANDLE zamek = CreateFileW(plik.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(zamek, INVALID_HANDLE_VALUE);
  const auto blad = platforma::zapisz_plik_atomowo(plik, "nowy");
  // Must come before the read below: while this handle shares nothing, wczytaj_plik could not open
  // the file either.
  CloseHandle(zamek);
  ASSERT_TRUE(blad.has_value());
  EXPECT_NE(blad->find("(kod "), std::string::npos) << *blad;
  EXPECT_EQ(platforma::wczytaj_plik(plik), "stary");
  EXPECT_EQ(pliki(), std::vector<fs::path>{plik.filename()});
  // A directory where the file should be is not a file to read.
  EXPECT_FALSE(platforma::wczytaj_plik(katalog).has_value());
  EXPECT_FALSE(platforma::wczytaj_plik(katalog / "brak").has_value());
}

TEST_F(KatalogTestu, UstawieniaPrzezZapisAtomowy) {
  // The fixture creates only its own directory, so saving has to create "podkatalog" first.
  const fs::path plik = katalog / "podkatalog" / "ustawienia.json";
  ASSERT_FALSE(zapisz_ustawienia(plik, Ustawienia{"https://rdzen.example:8443"}).has_value());
  // Fixes the exact text on disk: two spaces of indentation and no newline at the end.
  EXPECT_EQ(platforma::wczytaj_plik(plik), "{\n  \"coreUrl\": \"https://rdzen.example:8443\"\n}");
  EXPECT_EQ(wczytaj_ustawienia(plik).coreUrl, "https://rdzen.example:8443");
}

TEST_F(KatalogTestu, DziennikZWatkowBezPrzeplatania) {
  const fs::path plik = katalog / "logs" / "axo.log";
  constexpr int kWatki = 4;
  constexpr int kWiersze = 50;
  std::vector<std::thread> watki;
  for (int w = 0; w < kWatki; ++w) {
    watki.emplace_back([&, w] {
      for (int i = 0; i < kWiersze; ++i) {
        // Each thread writes its own letter, 'a' to 'd', 200 times per entry, so a torn or mixed
        // line shows up as a foreign letter or a wrong length. The "logs" directory does not exist
        // when the threads start.
        dopisz_do_dziennika(plik, std::string(200, static_cast<char>('a' + w)));
      }
    });
  }
  for (auto& w : watki) w.join();
  const auto tekst = platforma::wczytaj_plik(plik);
  ASSERT_TRUE(tekst.has_value());
  int wiersze = 0;
  for (std::size_t poczatek = 0; poczatek < tekst->size();) {
    const std::size_t koniec = tekst->find('\n', poczatek);
    // Has to be fatal: npos + 1 wraps to 0, and the loop would start again from the beginning for
    // ever.
    ASSERT_NE(koniec, std::string::npos);
    const std::string wiersz = tekst->substr(poczatek, koniec - poczatek);
    const std::size_t spacja = wiersz.find(' ');
    ASSERT_NE(spacja, std::string::npos);
    // The text after the first space must be 200 copies of the line's own last character,
    // whichever thread wrote it.
    EXPECT_EQ(wiersz.substr(spacja + 1), std::string(200, wiersz.back())) << wiersz;
    ++wiersze;
    poczatek = koniec + 1;
  }
  // 4 threads with 50 entries each make 200 lines, so a lost entry is noticed as well.
  EXPECT_EQ(wiersze, kWatki * kWiersze);
  // Deleted while in use: the next entry creates it again.
  ASSERT_TRUE(fs::remove(plik));
  dopisz_do_dziennika(plik, "znowu");
  EXPECT_TRUE(platforma::wczytaj_plik(plik)->ends_with(" znowu\n"));
}

TEST(ZegarILosowosc, ZegarZgadzaSieZCzasemSystemuALosoweBajtySieRoznia) {
  SYSTEMTIME teraz{};
  GetSystemTime(&teraz);
  const std::int64_t sekundy = platforma::sekundy_systemowe();
  // 2026-01-01 and a year's margin around the wall clock's year.
  EXPECT_GT(sekundy, 1767225600 - 366 * 86400);
  // Turns seconds into a fractional year: 1767225600 / 31556952 + 1970 is about 2026.00, against
  // 2026 + 1/12 = 2026.08 in that January. The tolerance of a whole year absorbs such rounding.
  EXPECT_NEAR(static_cast<double>(sekundy) / (365.2425 * 86400) + 1970,
              teraz.wYear + teraz.wMonth / 12.0, 1.0);

  std::vector<std::uint8_t> a(64), b(64);
  ASSERT_TRUE(platforma::losowe_bajty_systemu(a));
  ASSERT_TRUE(platforma::losowe_bajty_systemu(b));
  EXPECT_NE(a, b);
  // Catches a call that reports success without filling the buffer; a and b would also differ if
  // only b had been filled.
  EXPECT_NE(a, std::vector<std::uint8_t>(64, 0));
}

}  // namespace
}  // namespace axo
