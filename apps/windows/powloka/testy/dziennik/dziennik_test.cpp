/*
 * Checks the log writer and the cleaner of interface lines. The log tests append with
 * dopisz_do_dziennika to real files in a temporary directory and read the raw bytes back, so line
 * breaks are compared too. They cover odd clock values, vanished directories, an unusable path and
 * parallel writers; the last test feeds strings straight to oczysc_wiersz_interfejsu.
 */
#include "lib/dziennik.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testy/wspolne/katalog_tymczasowy.hpp"

namespace axo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace std::string_literals;

using testy::KatalogTymczasowy;

std::string odczytaj(const fs::path& plik) {
  std::ifstream wejscie(plik, std::ios::binary);
  return {std::istreambuf_iterator<char>(wejscie), std::istreambuf_iterator<char>()};
}

TEST(Dziennik, FormatWierszaIZegarPrzed1970) {
  KatalogTymczasowy katalog{"axo-dziennik"};
  const fs::path plik = katalog.sciezka() / "logs" / "axo.log";
  // The 999 milliseconds must be dropped, not rounded up: the line starts with 1765771234.
  const system_clock::time_point teraz{seconds(1765771234) + milliseconds(999)};
  dopisz_do_dziennika(plik, "start 0.1.3 (ochrona klucza: x)", teraz);
  dopisz_do_dziennika(plik, "przed epoką", system_clock::time_point{-seconds(86400)});
  // One millisecond before the epoch gives 0, as a whole day before it does; a minus sign never
  // reaches the log.
  dopisz_do_dziennika(plik, "tuż przed epoką", system_clock::time_point{-milliseconds(1)});
  // A line feed inside the message is kept as it is, so one entry may span several lines.
  dopisz_do_dziennika(plik, "błąd\nw dwóch liniach", system_clock::time_point{});
  EXPECT_EQ(odczytaj(plik),
            "1765771234 start 0.1.3 (ochrona klucza: x)\n"
            "0 przed epoką\n"
            "0 tuż przed epoką\n"
            "0 błąd\nw dwóch liniach\n");
}

TEST(Dziennik, UsunietyPlikIKatalogPowstajaZnowu) {
  KatalogTymczasowy katalog{"axo-dziennik"};
  const fs::path plik = katalog.sciezka() / "stan" / "logs" / "axo.log";
  dopisz_do_dziennika(plik, "pierwszy");
  fs::remove(plik);
  dopisz_do_dziennika(plik, "drugi");
  EXPECT_TRUE(odczytaj(plik).ends_with(" drugi\n"));
  EXPECT_EQ(odczytaj(plik).find("pierwszy"), std::string::npos);
  // This takes away both "stan" and "logs", so the next write has to create two directory levels,
  // not just the file.
  fs::remove_all(katalog.sciezka() / "stan");
  dopisz_do_dziennika(plik, "trzeci");
  EXPECT_TRUE(odczytaj(plik).ends_with(" trzeci\n"));
}

TEST(Dziennik, NiedostepnyPlikGubiWpisBezBledu) {
  KatalogTymczasowy katalog{"axo-dziennik"};
  const fs::path plik = katalog.sciezka() / "axo.log";
  fs::create_directories(plik);  // the log path is a directory
  // Nothing is returned to check: the test would fail here if an exception escaped.
  dopisz_do_dziennika(plik, "zgubiony");
  EXPECT_TRUE(fs::is_directory(plik));
}

TEST(Dziennik, WatkiNieWcinajaSieWeWpisy) {
  KatalogTymczasowy katalog{"axo-dziennik"};
  const fs::path plik = katalog.sciezka() / "axo.log";
  constexpr int kWatki = 8;
  constexpr int kWpisy = 400;
  std::vector<std::thread> watki;
  for (int w = 0; w < kWatki; ++w) {
    // w is captured by value because the loop changes it while the threads run. The references
    // stay valid since all threads are joined before the test leaves this scope.
    watki.emplace_back([&, w] {
      for (int i = 0; i < kWpisy; ++i) {
        // Lengths vary up to well past a pipe buffer so that a split write would show.
        const std::string wypelnienie(static_cast<std::size_t>((i * 997 + w * 131) % 9000),
                                      'a' + w);
        // The filler can be computed again from w and i alone: w 2 and i 10 give (9970 + 262) %
        // 9000 = 1232 letters "c". The reading loop below relies on the same formula, so change
        // both together.
        dopisz_do_dziennika(plik,
                            "w" + std::to_string(w) + " " + std::to_string(i) + " " + wypelnienie);
      }
    });
  }
  for (auto& watek : watki) watek.join();

  std::istringstream tekst(odczytaj(plik));
  std::set<std::pair<int, int>> widziane;
  std::string wiersz;
  int wierszy = 0;
  while (std::getline(tekst, wiersz)) {
    ++wierszy;
    std::istringstream czesci(wiersz);
    long long czas = 0;
    std::string watek;
    int i = -1;
    std::string wypelnienie;
    // Reading i stops before the space that follows it, so the getline below returns the filler
    // with that space in front. Entry w0 0 has an empty filler and leaves just the space.
    czesci >> czas >> watek >> i;
    // Guards the access to watek[1]. The name has one digit only while kWatki is at most 10.
    ASSERT_EQ(watek.size(), 2u) << wiersz.substr(0, 80);
    const int w = watek[1] - '0';
    std::getline(czesci, wypelnienie);
    const std::string oczekiwane =
        " " + std::string(static_cast<std::size_t>((i * 997 + w * 131) % 9000), 'a' + w);
    ASSERT_EQ(wypelnienie, oczekiwane) << "entry w" << w << " " << i << " was cut into";
    widziane.insert({w, i});
  }
  // The line count reveals lost or extra lines, and the set of pairs reveals an entry that
  // replaced another: 8 threads with 400 entries give 3200 for both.
  EXPECT_EQ(wierszy, kWatki * kWpisy);
  EXPECT_EQ(widziane.size(), static_cast<std::size_t>(kWatki * kWpisy));
}

TEST(Dziennik, CzyszczenieWierszaInterfejsu) {
  struct Przypadek {
    std::string wejscie;
    std::string wynik;
  };
  const std::string tysiac_liter(1000, 'x');
  std::string tysiac_ogonkow;
  for (int i = 0; i < 1000; ++i) tysiac_ogonkow += "ą";
  std::string ogonki300;
  for (int i = 0; i < 300; ++i) ogonki300 += "ą";
  // The limit of 300 counts characters, not bytes: 300 times "ą" is 600 bytes of UTF-8. U+0080 to
  // U+009F go as control characters, while U+00A0 just after them stays. The s suffix keeps the
  // NUL inside the literal, which would otherwise end the string there.
  const Przypadek przypadki[] = {
      {"zwykły tekst", "zwykły tekst"},
      {"a\nb\tc\r\0d"s, "abcd"},
      {"x\x1f\x7fy", "xy"},
      {"c1:\u0080\u0085\u009F koniec", "c1: koniec"},
      {"nbsp\u00A0zostaje \u00A1", "nbsp\u00A0zostaje \u00A1"},
      {tysiac_liter, std::string(300, 'x')},
      {tysiac_ogonkow, ogonki300},
      // The cut counts what is left after the control characters are removed.
      {std::string(500, '\n') + tysiac_liter, std::string(300, 'x')},
      {"zły\xff bajt", "zły\uFFFD bajt"},
  };
  for (const auto& p : przypadki) {
    EXPECT_EQ(oczysc_wiersz_interfejsu(p.wejscie), p.wynik) << p.wejscie.substr(0, 40);
  }
}

}  // namespace
}  // namespace axo
