// The shell as a process under X: windows shown or not, the start line, one instance per session,
// close-to-hide, a stale socket, and the failure report.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <regex>

#include "proces.hpp"

namespace axo::testy {
namespace {

using namespace std::chrono_literals;

// Each test gets a new fixture and so its own directories. Proces objects local to a test body end
// before srodowisko_ is destroyed, so no program is left using deleted directories.
class ProcesPowloki : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so the tests can use ekran_ without checking
  // it again.
  void SetUp() override {
    if (!ekran_.dostepny()) GTEST_SKIP() << "no X display (the test command provides one)";
  }

  // Waits for the start line and gives the log.
  std::string czekaj_na_start() {
    // Kept outside the condition so that the failure message shows the last log read. The
    // expectation does not stop the test, so the returned log may lack the start line.
    std::string dziennik;
    EXPECT_TRUE(czekaj_az([&] {
      dziennik = srodowisko_.dziennik();
      return dziennik.find(" start ") != std::string::npos;
    })) << "no start line; log: "
        << dziennik;
    return dziennik;
  }

  // Also stops waiting when the process ends, so a crash is noticed at once instead of after the
  // default 20 seconds; the result is then empty.
  std::optional<OknoX> czekaj_na_okno(Proces& proces) {
    std::optional<OknoX> okno;
    czekaj_az([&] {
      return (okno = ekran_.widoczne_okno(proces.pid())).has_value() || !proces.dziala();
    });
    return okno;
  }

  // The position is reckoned from the whole X screen, with no allowance for panels: on 1920x1080
  // it is 360,140.
  void oczekuj_wysrodkowania(const OknoX& okno) {
    EXPECT_EQ(okno.szerokosc, 1200);
    EXPECT_EQ(okno.wysokosc, 800);
    EXPECT_EQ(okno.x, (ekran_.szerokosc() - okno.szerokosc) / 2);
    EXPECT_EQ(okno.y, (ekran_.wysokosc() - okno.wysokosc) / 2);
  }

  Srodowisko srodowisko_;
  Ekran ekran_;
};

TEST_F(ProcesPowloki, NormalnyStartPokazujeOknoIZapisujeLinieStartu) {
  Proces proces(srodowisko_, {});
  const auto okno = czekaj_na_okno(proces);
  ASSERT_TRUE(okno) << proces.wyjscie_bledow();
  oczekuj_wysrodkowania(*okno);
  EXPECT_TRUE(ekran_.ma_ikone(okno->id)) << "the window carries the application icon";
  const std::string dziennik = czekaj_na_start();
  // regex_match has to cover the whole log: the start line comes first, and each further line must
  // begin with a number and a space and end with a newline.
  EXPECT_TRUE(std::regex_match(
      dziennik,
      std::regex(R"(\d+ start 0\.1\.3 \(ochrona klucza: usluga-sekretow\)\n(\d+ [^\n]*\n)*)")))
      << dziennik;
}

TEST_F(ProcesPowloki, ArgumentUkrytyTylkoDokladny) {
  struct Przypadek {
    const char* argument;
    bool widoczne;
  };
  for (const auto& p :
       {Przypadek{"--ukryty", false}, Przypadek{"--UKRYTY", true}, Przypadek{"--ukryty2", true}}) {
    SCOPED_TRACE(p.argument);
    // A separate Srodowisko for each case, because a log kept from the case before would already
    // hold a start line and end the wait below too early.
    Srodowisko srodowisko;
    Proces proces(srodowisko, {"inny", p.argument});
    if (p.widoczne) {
      EXPECT_TRUE(czekaj_na_okno(proces)) << proces.wyjscie_bledow();
      continue;
    }
    ASSERT_TRUE(czekaj_az([&] {
      return srodowisko.dziennik().find(" start ") != std::string::npos;
    })) << proces.wyjscie_bledow();
    // The window would be shown by the same routine right after the start line: give the event
    // loop time to map it, and see that it does not.
    EXPECT_FALSE(czekaj_az([&] { return ekran_.widoczne_okno(proces.pid()).has_value(); }, 1500ms));
    EXPECT_TRUE(proces.dziala());

    // Opening it later (here: a second launch) shows it centred for the first time.
    Proces drugi(srodowisko, {});
    // The second launch must end by itself with 0, while the window is then sought under the pid
    // of the first.
    EXPECT_EQ(drugi.czekaj_na_koniec(10s), 0);
    const auto okno = czekaj_na_okno(proces);
    ASSERT_TRUE(okno);
    oczekuj_wysrodkowania(*okno);
  }
}

TEST_F(ProcesPowloki, ZamkniecieUkrywaADrugieUruchomieniePokazujeWTymSamymMiejscu) {
  Proces proces(srodowisko_, {});
  auto okno = czekaj_na_okno(proces);
  ASSERT_TRUE(okno) << proces.wyjscie_bledow();

  // The user moved it; then closed it with the window's close request.
  ekran_.przesun(okno->id, 37, 41);
  // The move takes effect later, so the test waits for the new position before closing; the
  // comparison after reopening depends on it.
  ASSERT_TRUE(czekaj_az([&] {
    const auto teraz = ekran_.widoczne_okno(proces.pid());
    return teraz && teraz->x == 37 && teraz->y == 41;
  }));
  ekran_.popros_o_zamkniecie(okno->id);
  ASSERT_TRUE(czekaj_az([&] { return !ekran_.widoczne_okno(proces.pid()).has_value(); }))
      << "closing must hide the main window";
  EXPECT_TRUE(proces.dziala()) << "closing must not end the process";
  // okna also lists windows that are not visible, which is how a hidden window is told from a
  // destroyed one.
  EXPECT_EQ(ekran_.okna(proces.pid()).size(), 1u) << "hidden, not destroyed";

  // The handover must show the window even though this launch carries --ukryty.
  Proces drugi(srodowisko_, {"--ukryty", "plik.txt"});
  EXPECT_EQ(drugi.czekaj_na_koniec(10s), 0) << drugi.wyjscie_bledow();
  EXPECT_TRUE(ekran_.okna(drugi.pid()).empty()) << "the second launch creates no window";

  okno = czekaj_na_okno(proces);
  ASSERT_TRUE(okno) << "the running instance shows its window on a handover";
  EXPECT_EQ(okno->x, 37);
  EXPECT_EQ(okno->y, 41);
  EXPECT_TRUE(proces.dziala());
}

TEST_F(ProcesPowloki, PozostaleGniazdoNieBlokujeStartu) {
  // A crashed instance leaves its socket file (and its lock file) behind.
  const auto gniazdo = srodowisko_.katalog_uruchomieniowy() / "pl.kelvra.axo.windows.sock";
  {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un adres{};
    adres.sun_family = AF_UNIX;
    std::strncpy(adres.sun_path, gniazdo.c_str(), sizeof adres.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&adres), sizeof adres), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    // Closing a Unix socket does not remove its file, so the path stays behind with nobody
    // listening on it.
    close(fd);
  }
  std::ofstream(srodowisko_.katalog_uruchomieniowy() / "pl.kelvra.axo.windows.lock") << "";

  Proces proces(srodowisko_, {});
  ASSERT_TRUE(czekaj_na_okno(proces)) << proces.wyjscie_bledow();
  Proces drugi(srodowisko_, {});
  EXPECT_EQ(drugi.czekaj_na_koniec(10s), 0) << "the new instance accepts handovers";
  EXPECT_TRUE(proces.dziala());
}

TEST_F(ProcesPowloki, DwaJednoczesneUruchomieniaDajaJednaInstancje) {
  Proces a(srodowisko_, {});
  Proces b(srodowisko_, {});
  ASSERT_TRUE(czekaj_az([&] { return !a.dziala() || !b.dziala(); }))
      << "both instances kept running";
  // If both have ended, a counts as the finished one and the checks on b fail below.
  Proces& zakonczony = a.dziala() ? b : a;
  Proces& dzialajacy = a.dziala() ? a : b;
  EXPECT_EQ(zakonczony.czekaj_na_koniec(0ms), 0) << zakonczony.wyjscie_bledow();
  EXPECT_TRUE(czekaj_na_okno(dzialajacy)) << dzialajacy.wyjscie_bledow();
  EXPECT_TRUE(dzialajacy.dziala());
  EXPECT_TRUE(ekran_.okna(zakonczony.pid()).empty());
}

TEST_F(ProcesPowloki, BrakEkranuToBladUruchomienia) {
  // Empty values remove the variables, so the program finds neither an X nor a Wayland display.
  Proces proces(srodowisko_, {}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  const auto kod = proces.czekaj_na_koniec(20s);
  ASSERT_TRUE(kod.has_value());
  // An end by a signal is nonzero too, as a negative number; the message checked next shows that
  // the failure was reported.
  EXPECT_NE(*kod, 0);
  EXPECT_NE(proces.wyjscie_bledow().find("błąd uruchomienia aplikacji Kelvra Axo: "),
            std::string::npos)
      << proces.wyjscie_bledow();
}

}  // namespace
}  // namespace axo::testy
