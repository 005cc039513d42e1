#include "lib/pobrane.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platforma/linux/katalogi.hpp"
#include "testy/wspolne/katalog_tymczasowy.hpp"

namespace axo {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testy::KatalogTymczasowy;

TEST(NazwaPobrania, OdrzucaSeparatoryZnakiSterujaceIPusteNazwy) {
  for (const std::string& nazwa :
       {""s, "."s, ".."s, "../x.csv"s, "a/b.csv"s, "a\\b.csv"s, "raport\n.csv"s, "raport\0.csv"s,
        "tab\t.csv"s, "del\x7f.csv"s, std::string(256, 'a')}) {
    EXPECT_TRUE(blad_nazwy_pobrania(nazwa).has_value()) << nazwa;
  }
  for (const std::string& nazwa :
       {"dziennik-axo.csv"s, "Zażółć gęślą jaźń.txt"s, ".profil"s, "a..b"s, std::string(255, 'a')}) {
    EXPECT_FALSE(blad_nazwy_pobrania(nazwa).has_value()) << nazwa;
  }
}

TEST(NazwaPobrania, NumerStajePrzedRozszerzeniem) {
  EXPECT_EQ(nazwa_z_numerem("dziennik-axo.csv", 1), "dziennik-axo (1).csv");
  EXPECT_EQ(nazwa_z_numerem("archiwum.tar.gz", 2), "archiwum.tar (2).gz");
  EXPECT_EQ(nazwa_z_numerem("README", 3), "README (3)");
  EXPECT_EQ(nazwa_z_numerem(".profil", 4), ".profil (4)");
}

TEST(NazwaPobrania, NigdyNieNadpisujeIstniejacegoPliku) {
  KatalogTymczasowy baza{"axo-pobrane"};
  const fs::path katalog = baza.sciezka() / "Pobrane" / "głęboko";
  const auto pierwszy = zarezerwuj_plik_pobrania(katalog, "dziennik-axo.csv");
  ASSERT_EQ(pierwszy.blad, "");
  EXPECT_EQ(pierwszy.sciezka, katalog / "dziennik-axo.csv");
  std::ofstream(pierwszy.sciezka) << "stara treść";
  const auto drugi = zarezerwuj_plik_pobrania(katalog, "dziennik-axo.csv");
  const auto trzeci = zarezerwuj_plik_pobrania(katalog, "dziennik-axo.csv");
  EXPECT_EQ(drugi.sciezka, katalog / "dziennik-axo (1).csv");
  EXPECT_EQ(trzeci.sciezka, katalog / "dziennik-axo (2).csv");
  std::ifstream wejscie(pierwszy.sciezka);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(wejscie), {}), "stara treść");
}

TEST(NazwaPobrania, KatalogNieDoUtworzeniaDajeTekstBledu) {
  KatalogTymczasowy baza{"axo-pobrane"};
  std::ofstream(baza.sciezka() / "plik") << "x";
  const auto wynik = zarezerwuj_plik_pobrania(baza.sciezka() / "plik" / "pod", "a.csv");
  EXPECT_TRUE(wynik.sciezka.empty());
  EXPECT_NE(wynik.blad.find("katalog pobranych"), std::string::npos) << wynik.blad;
}

TEST(KatalogPobranych, WierszUserDirs) {
  const fs::path dom = "/home/ala";
  struct Przypadek {
    std::string tekst;
    std::optional<fs::path> oczekiwany;
  };
  for (const auto& [tekst, oczekiwany] : {
           Przypadek{"# komentarz\nXDG_DESKTOP_DIR=\"$HOME/Pulpit\"\nXDG_DOWNLOAD_DIR=\"$HOME/Pobrane\"\n",
                     fs::path("/home/ala/Pobrane")},
           Przypadek{"  XDG_DOWNLOAD_DIR=\"/mnt/dane/pobrane\"", fs::path("/mnt/dane/pobrane")},
           Przypadek{"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", std::nullopt},
           Przypadek{"XDG_DOWNLOAD_DIR=\"$HOMEX/a\"\n", std::nullopt},
           Przypadek{"XDG_DOWNLOAD_DIR=\"wzgledna\"\n", std::nullopt},
           Przypadek{"XDG_DOWNLOAD_DIR=\"$HOME/bez-konca\n", std::nullopt},
           Przypadek{"XDG_MUSIC_DIR=\"$HOME/Muzyka\"\n", std::nullopt},
       }) {
    EXPECT_EQ(platforma::katalog_pobranych_z_user_dirs(tekst, dom), oczekiwany) << tekst;
  }
}

}  // namespace
}  // namespace axo
