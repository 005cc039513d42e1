// The XDG autostart entry: the state rules over system and user files, the Exec quoting (read
// back by GLib's own launcher), the file passing desktop-file-validate, and the switch with its
// check mark and log line.

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/autostart.hpp"
#include "lib/blad_polecenia.hpp"
#include "platforma/linux/autostart_xdg.hpp"
#include "testy/wspolne/katalog_tymczasowy.hpp"

namespace axo {
namespace {

namespace fs = std::filesystem;
using platforma::AutostartXdg;
using platforma::kPlikWpisuAutostartu;

void zapisz(const fs::path& plik, const std::string& tresc) {
  fs::create_directories(plik.parent_path());
  std::ofstream(plik, std::ios::binary) << tresc;
}

std::string odczytaj(const fs::path& plik) {
  std::ifstream wejscie(plik, std::ios::binary);
  return {std::istreambuf_iterator<char>(wejscie), std::istreambuf_iterator<char>()};
}

struct Uklad {
  testy::KatalogTymczasowy katalog{"axo-autostart"};
  fs::path uzytkownika = katalog.sciezka() / "uzytkownik" / "autostart";
  fs::path systemowy = katalog.sciezka() / "system" / "autostart";
  fs::path program = "/opt/kelvra/kelvra-axo";

  AutostartXdg autostart() {
    return AutostartXdg({uzytkownika, {katalog.sciezka() / "pusty", systemowy}},
                        [this] { return program; });
  }
  fs::path plik_uzytkownika() const { return uzytkownika / kPlikWpisuAutostartu; }
};

TEST(AutostartXdg, StanZPlikowSystemuIUzytkownika) {
  const std::string wpis = "[Desktop Entry]\nType=Application\nName=X\nExec=x\n";
  struct Przypadek {
    bool systemowy;
    const char* uzytkownika;  // null: no user file
    bool oczekiwany;
  };
  const std::vector<Przypadek> przypadki{
      {false, nullptr, false},
      {false, "", true},
      {false, "Hidden=true\n", false},
      {false, "X-GNOME-Autostart-enabled=false\n", false},
      {true, nullptr, true},
      {true, "", true},
      {true, "Hidden=true\n", false},
      {true, "X-GNOME-Autostart-enabled = false\n", false},
      // Markers count only in the entry's own group.
      {false, "[Desktop Action x]\nHidden=true\n", true},
      {false, "Hidden=false\nX-GNOME-Autostart-enabled=true\n", true},
  };
  for (const auto& p : przypadki) {
    Uklad u;
    if (p.systemowy) zapisz(u.systemowy / kPlikWpisuAutostartu, wpis);
    if (p.uzytkownika != nullptr) zapisz(u.plik_uzytkownika(), wpis + p.uzytkownika);
    EXPECT_EQ(u.autostart().wlaczony(), p.oczekiwany)
        << "system " << p.systemowy << ", user " << (p.uzytkownika ? p.uzytkownika : "(none)");
  }
  // A system entry that disables itself is off unless the user's file says otherwise.
  Uklad u;
  zapisz(u.systemowy / kPlikWpisuAutostartu, wpis + "Hidden=true\n");
  EXPECT_FALSE(u.autostart().wlaczony());
}

TEST(AutostartXdg, WlaczenieIWylaczenieZWpisemSystemowymIBez) {
  Uklad u;
  auto autostart = u.autostart();
  autostart.ustaw(true);
  EXPECT_TRUE(autostart.wlaczony());
  EXPECT_NE(odczytaj(u.plik_uzytkownika()).find("Exec=\"/opt/kelvra/kelvra-axo\" --ukryty\n"),
            std::string::npos);
  autostart.ustaw(false);
  EXPECT_FALSE(fs::exists(u.plik_uzytkownika()));
  EXPECT_FALSE(autostart.wlaczony());
  autostart.ustaw(false);  // nothing there: still fine
  EXPECT_FALSE(autostart.wlaczony());

  // A system-wide entry is switched off by a user file that hides it, and on again by one that
  // does not.
  zapisz(u.systemowy / kPlikWpisuAutostartu, "[Desktop Entry]\nType=Application\nName=X\nExec=x\n");
  EXPECT_TRUE(autostart.wlaczony());
  autostart.ustaw(false);
  EXPECT_FALSE(autostart.wlaczony());
  EXPECT_NE(odczytaj(u.plik_uzytkownika()).find("Hidden=true"), std::string::npos);
  autostart.ustaw(true);
  EXPECT_TRUE(autostart.wlaczony());
  EXPECT_EQ(odczytaj(u.plik_uzytkownika()).find("Hidden"), std::string::npos);
}

TEST(AutostartXdg, BledySciezkiIZapisu) {
  Uklad u;
  AutostartXdg bez_sciezki({u.uzytkownika, {}},
                           []() -> fs::path { throw std::runtime_error("No such file"); });
  try {
    bez_sciezki.ustaw(true);
    FAIL() << "no error";
  } catch (const BladPolecenia& blad) {
    EXPECT_EQ(std::string(blad.what()), "ścieżka programu: No such file");
  }
  EXPECT_FALSE(fs::exists(u.uzytkownika));

  // The user's autostart directory cannot be created: a file stands in its way.
  zapisz(u.katalog.sciezka() / "plik", "x");
  AutostartXdg zablokowany({u.katalog.sciezka() / "plik" / "autostart", {}},
                           [&u] { return u.program; });
  EXPECT_THROW(zablokowany.ustaw(true), BladPolecenia);
  EXPECT_FALSE(autostart_stan(zablokowany));
}

std::string walidacja(const fs::path& plik) {
  const std::string polecenie = "desktop-file-validate '" + plik.string() + "' 2>&1";
  FILE* wyjscie = popen(polecenie.c_str(), "r");
  if (wyjscie == nullptr) return "popen";
  std::string tekst;
  char bufor[512];
  while (fgets(bufor, sizeof bufor, wyjscie) != nullptr) tekst += bufor;
  const int status = pclose(wyjscie);
  // 127: desktop-file-utils is not installed (the install script brings it).
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) tekst += "status " + std::to_string(status);
  return tekst;
}

// The program's path goes through the file's two layers of escaping. GLib's launcher (what
// GNOME, XFCE and others start autostart entries with) must get it back byte for byte.
TEST(AutostartXdg, SciezkaZeZnakamiSpecjalnymiUruchamiaSieIPrzechodziWalidacje) {
  Uklad u;
  const fs::path katalog = u.katalog.sciezka() / "Moje programy \"a\" `b` $HOME \\c 'd'";
  fs::create_directories(katalog);
  u.program = katalog / "kelvra axo";
  const fs::path slad = u.katalog.sciezka() / "slad.txt";
  zapisz(u.program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + slad.string() + "'\n");
  fs::permissions(u.program, fs::perms::owner_all);

  auto autostart = u.autostart();
  autostart.ustaw(true);
  EXPECT_EQ(walidacja(u.plik_uzytkownika()), "");

  GDesktopAppInfo* wpis = g_desktop_app_info_new_from_filename(u.plik_uzytkownika().c_str());
  ASSERT_NE(wpis, nullptr);
  GError* blad = nullptr;
  ASSERT_TRUE(g_app_info_launch(G_APP_INFO(wpis), nullptr, nullptr, &blad))
      << (blad ? blad->message : "");
  g_object_unref(wpis);
  for (int i = 0; i < 100 && odczytaj(slad).find("--ukryty\n") == std::string::npos; ++i) {
    g_usleep(50000);
  }
  EXPECT_EQ(odczytaj(slad), u.program.string() + "\n--ukryty\n");
}

// A literal "%" is written "%%" as the format requires. GLib 2.74's GDesktopAppInfo looks for
// the program before it expands "%%" and so refuses such an entry; the launchers that expand
// first get the path back, as GLib's own key-file and shell parsers show here.
TEST(AutostartXdg, ProcentWSciezce) {
  Uklad u;
  u.program = "/opt/100% pewne/%u/kelvra-axo";
  auto autostart = u.autostart();
  autostart.ustaw(true);
  EXPECT_EQ(walidacja(u.plik_uzytkownika()), "");

  GKeyFile* plik = g_key_file_new();
  ASSERT_TRUE(
      g_key_file_load_from_file(plik, u.plik_uzytkownika().c_str(), G_KEY_FILE_NONE, nullptr));
  gchar* exec = g_key_file_get_string(plik, "Desktop Entry", "Exec", nullptr);
  g_key_file_free(plik);
  ASSERT_NE(exec, nullptr);
  std::string rozwiniete;
  for (const char* z = exec; *z != '\0'; ++z) {
    rozwiniete += *z;
    if (z[0] == '%' && z[1] == '%') ++z;
  }
  g_free(exec);
  gint argc = 0;
  gchar** argv = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(rozwiniete.c_str(), &argc, &argv, nullptr));
  ASSERT_EQ(argc, 2);
  EXPECT_EQ(std::string(argv[0]), u.program.string());
  EXPECT_EQ(std::string(argv[1]), "--ukryty");
  g_strfreev(argv);
}

class PozycjaZapisujaca final : public PozycjaAutostartu {
 public:
  void zaznacz(bool wlaczony) override { zaznaczenia.push_back(wlaczony); }
  std::vector<bool> zaznaczenia;
};

TEST(AutostartXdg, PrzelacznikZaznaczaPozycjeIPiszeDoDziennika) {
  Uklad u;
  auto autostart = u.autostart();
  Stan stan;
  auto pozycja = std::make_shared<PozycjaZapisujaca>();
  stan.autostart.wartosc = pozycja;
  std::vector<std::string> dziennik;
  const auto pisz = [&dziennik](std::string_view w) { dziennik.emplace_back(w); };

  EXPECT_TRUE(autostart_ustaw(autostart, stan, true, pisz));
  EXPECT_FALSE(autostart_ustaw(autostart, stan, false, pisz));
  EXPECT_EQ(dziennik, (std::vector<std::string>{"autostart: true", "autostart: false"}));
  EXPECT_EQ(pozycja->zaznaczenia, (std::vector<bool>{true, false}));

  // A failing switch marks and logs nothing.
  AutostartXdg zepsuty({u.uzytkownika, {}}, []() -> fs::path { throw std::runtime_error("x"); });
  EXPECT_THROW(autostart_ustaw(zepsuty, stan, true, pisz), BladPolecenia);
  EXPECT_EQ(dziennik.size(), 2u);
  EXPECT_EQ(pozycja->zaznaczenia.size(), 2u);
}

}  // namespace
}  // namespace axo
