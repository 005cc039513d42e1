/*
 * Checks how the main window is placed and shown, without opening a real one. A table compares
 * dopasuj_i_wysrodkuj with worked results, and OknoZapisujace records the calls that
 * pokaz_okno_glowne makes, so their order can be compared as text. The flag passed to
 * pokaz_okno_glowne carries over between calls and decides whether the window is centred again.
 * The last test covers the argument that starts the program hidden.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/okno_glowne.hpp"
#include "lib/uruchomienie.hpp"

namespace axo {
namespace {

TEST(DopasujIWysrodkuj, Tabela) {
  struct Przypadek {
    const char* opis;
    Rozmiar okno;
    ObszarRoboczy obszar;
    Umiejscowienie wynik;
  };
  // Work areas are x, y, width, height. Each side is cut to the area separately, then half the
  // spare room is added to the area's origin: for the second monitor x is 1920 + (2560 - 1200) / 2
  // = 2600. The halving comes before the addition, as the last row shows: -1 + 1 / 2 stays -1.
  const Przypadek przypadki[] = {
      {"fits", {1200, 800}, {0, 0, 1920, 1040}, {false, {1200, 800}, 360, 120}},
      {"odd spare room rounds toward zero",
       {1201, 801},
       {0, 0, 1920, 1080},
       {false, {1201, 801}, 359, 139}},
      {"larger than the work area", {2000, 1200}, {0, 40, 1920, 1040}, {true, {1920, 1040}, 0, 40}},
      {"only wider", {3000, 500}, {0, 0, 1920, 1080}, {true, {1920, 500}, 0, 290}},
      {"only taller", {800, 2000}, {0, 0, 1366, 728}, {true, {800, 728}, 283, 0}},
      {"same size", {1366, 728}, {0, 40, 1366, 728}, {false, {1366, 728}, 0, 40}},
      {"second monitor to the right",
       {1200, 800},
       {1920, 0, 2560, 1400},
       {false, {1200, 800}, 2600, 300}},
      {"monitor at negative coordinates",
       {1000, 501},
       {-1920, -200, 1920, 1080},
       {false, {1000, 501}, -1460, 89}},
      {"negative and too large",
       {4000, 3000},
       {-2560, -1440, 2560, 1400},
       {true, {2560, 1400}, -2560, -1440}},
      {"one pixel of spare room",
       {1919, 1079},
       {-1, -1, 1920, 1080},
       {false, {1919, 1079}, -1, -1}},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.opis);
    const Umiejscowienie u = dopasuj_i_wysrodkuj(p.okno, p.obszar);
    EXPECT_EQ(u.zmniejsz, p.wynik.zmniejsz);
    EXPECT_EQ(u.rozmiar.szerokosc, p.wynik.rozmiar.szerokosc);
    EXPECT_EQ(u.rozmiar.wysokosc, p.wynik.rozmiar.wysokosc);
    EXPECT_EQ(u.x, p.wynik.x);
    EXPECT_EQ(u.y, p.wynik.y);
  }
}

// Records what pokaz_okno_glowne asked of the window.
class OknoZapisujace final : public OknoDoPokazania {
 public:
  std::vector<std::string> kroki;
  // Smaller than the window below, so the first showing has to both resize and move it.
  std::optional<ObszarRoboczy> obszar = ObszarRoboczy{0, 0, 1000, 700};
  std::optional<Rozmiar> rozmiar = Rozmiar{1200, 800};

  void pokaz() override { kroki.push_back("pokaz"); }
  void przywroc_jesli_zminimalizowane() override { kroki.push_back("przywroc"); }
  // The two queries record nothing, so kroki holds only the actions on the window.
  std::optional<ObszarRoboczy> obszar_roboczy_monitora() override { return obszar; }
  std::optional<Rozmiar> rozmiar_zewnetrzny() override { return rozmiar; }
  void ustaw_rozmiar(Rozmiar r) override {
    kroki.push_back("rozmiar " + std::to_string(r.szerokosc) + "x" + std::to_string(r.wysokosc));
  }
  void przesun(std::int32_t x, std::int32_t y) override {
    kroki.push_back("przesun " + std::to_string(x) + "," + std::to_string(y));
  }
  void skup() override { kroki.push_back("skup"); }
};

TEST(PokazOknoGlowne, WysrodkowujeTylkoZaPierwszymRazem) {
  std::atomic<bool> wysrodkowano{false};
  OknoZapisujace okno;
  pokaz_okno_glowne(&okno, wysrodkowano);
  pokaz_okno_glowne(&okno, wysrodkowano);
  // The first call cuts 1200x800 to 1000x700, which leaves no spare room and gives 0,0. The second
  // leaves size and position alone, so a place chosen by the user would be kept.
  const std::vector<std::string> oczekiwane{"pokaz", "przywroc", "rozmiar 1000x700", "przesun 0,0",
                                            "skup",  "pokaz",    "przywroc",         "skup"};
  EXPECT_EQ(okno.kroki, oczekiwane);
  pokaz_okno_glowne(nullptr, wysrodkowano);  // no main window: nothing to do
}

TEST(PokazOknoGlowne, BezMonitoraTylkoPokazujeIZuzywaFlage) {
  std::atomic<bool> wysrodkowano{false};
  OknoZapisujace okno;
  okno.obszar.reset();
  pokaz_okno_glowne(&okno, wysrodkowano);
  EXPECT_EQ(okno.kroki, (std::vector<std::string>{"pokaz", "przywroc", "skup"}));
  // The flag is used up although nothing was centred, so a later call will not centre the window
  // either.
  EXPECT_TRUE(wysrodkowano.load());
}

// The argument may stand anywhere in the list but must match as a whole: other case, a leading
// space or a trailing '=' makes it a different one.
TEST(StartUkryty, TylkoDokladnyArgument) {
  EXPECT_TRUE(start_ukryty({"--ukryty"}));
  EXPECT_TRUE(start_ukryty({"plik", "--ukryty"}));
  EXPECT_FALSE(start_ukryty({}));
  EXPECT_FALSE(start_ukryty({"--UKRYTY"}));
  EXPECT_FALSE(start_ukryty({"--ukryty2"}));
  EXPECT_FALSE(start_ukryty({" --ukryty"}));
  EXPECT_FALSE(start_ukryty({"--ukryty="}));
  EXPECT_FALSE(start_ukryty({"-ukryty"}));
}

}  // namespace
}  // namespace axo
