// The shell on a desktop: the tray item and its menu against a stand-in StatusNotifierWatcher,
// the global shortcuts on X11 with a real window manager (openbox), the same through a stand-in
// desktop portal, and the command-line fallback through the running instance.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../start/proces.hpp"
#include "swiat.hpp"

namespace axo::testy {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Counts matches that may overlap, because the search resumes one character after each hit: "aa"
// in "aaa" gives 2. The log markers used below are long enough that this equals the number of log
// entries.
std::size_t ile_razy(const std::string& tekst, const std::string& wzor) {
  std::size_t ile = 0;
  for (auto i = tekst.find(wzor); i != std::string::npos; i = tekst.find(wzor, i + 1)) ++ile;
  return ile;
}

// Fixture that gives each test its own Srodowisko and a Swiat built under its base directory. The
// member order matters: swiat_ is destroyed before srodowisko_, whose directory holds the output
// files of the helper processes. Processes held as locals of a test body end earlier still, while
// the display and the bus are up.
class Pulpit : public ::testing::Test {
 protected:
  void SetUp() override { swiat_ = std::make_unique<Swiat>(srodowisko_.baza()); }

  std::unique_ptr<Proces> uruchom_powloke(const std::vector<std::string>& argumenty = {},
                                          std::map<std::string, std::string> dodatkowe = {}) {
    auto zmienne = swiat_->zmienne();
    // Extra variables overwrite those from the Swiat, which is how the portal tests turn the
    // session type into "wayland".
    for (const auto& [k, v] : dodatkowe) zmienne[k] = v;
    auto proces = std::make_unique<Proces>(srodowisko_, argumenty, zmienne);
    return proces;
  }

  // Counts over the whole log, so a line written before the call also satisfies the wait. To wait
  // for a repeat of the same line, pass a higher ile or compare counts.
  bool czekaj_na_dziennik(const std::string& tekst, std::size_t ile = 1) {
    return czekaj_az([&] { return ile_razy(srodowisko_.dziennik(), tekst) >= ile; });
  }

  // With aktywne left false the focus is not checked at all; it does not demand an unfocused
  // window. Visibility has to match exactly in either case.
  bool czekaj_na_stan(Window okno, bool widoczne, bool aktywne = false) {
    return czekaj_az([&] {
      const StanOkna s = swiat_->stan(okno);
      return s.widoczne == widoczne && (!aktywne || s.aktywne);
    });
  }

  // A failed ASSERT leaves only this helper, so the test body carries on and fails again at its
  // next window check.
  void skrot_okna() { ASSERT_TRUE(swiat_->xdotool({"key", "ctrl+alt+space"})); }

  Srodowisko srodowisko_;
  std::unique_ptr<Swiat> swiat_;
};

// ---- the tray -------------------------------------------------------------------------------

struct PozycjaUkladu {
  int id;
  std::string etykieta;
  // Stays empty when the menu sends no "type" property, which is the case for ordinary entries;
  // separators carry "separator".
  std::string rodzaj;
  int zaznaczenie;  // -1: not a check item
};

// The menu's entries as a tray host reads them.
std::vector<PozycjaUkladu> uklad_menu(GDBusConnection* magistrala, const std::string& nazwa) {
  std::vector<PozycjaUkladu> wynik;
  // Parent 0 is the menu's root, depth -1 asks for the whole tree, and the empty name list asks
  // for all properties. The call consumes the floating parameter tuple, so only the reply has to
  // be released.
  GVariant* odpowiedz = g_dbus_connection_call_sync(
      magistrala, nazwa.c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
      g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
      G_VARIANT_TYPE("(u(ia{sv}av))"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  // A D-Bus error or a timeout after 5 s gives the same empty list as a menu without entries.
  if (odpowiedz == nullptr) return wynik;
  // The reply is (revision, root) and the root is (id, properties, children), hence index 1 here
  // and index 2 on the next line.
  GVariant* korzen = g_variant_get_child_value(odpowiedz, 1);
  GVariant* dzieci = g_variant_get_child_value(korzen, 2);
  for (gsize i = 0; i < g_variant_n_children(dzieci); ++i) {
    // Children travel as an array of variants, so each one is unboxed before its (ia{sv}av) tuple
    // can be read. Both steps return new references, released at the end of the loop.
    GVariant* opakowane = g_variant_get_child_value(dzieci, i);
    GVariant* dziecko = g_variant_get_variant(opakowane);
    PozycjaUkladu p{0, "", "", -1};
    GVariant* wlasnosci = nullptr;
    // The "@a{sv}" form hands over a reference to the property dictionary, which is released
    // below; the null pointer skips the entry's own submenu.
    g_variant_get(dziecko, "(i@a{sv}av)", &p.id, &wlasnosci, nullptr);
    const gchar* tekst = nullptr;
    // "&s" borrows the text from the dictionary, so it is copied into the std::string before
    // wlasnosci is released. A missing property leaves the default from the initialiser, such as
    // -1 for an entry that is not a check item.
    if (g_variant_lookup(wlasnosci, "label", "&s", &tekst)) p.etykieta = tekst;
    if (g_variant_lookup(wlasnosci, "type", "&s", &tekst)) p.rodzaj = tekst;
    gint32 stan = 0;
    if (g_variant_lookup(wlasnosci, "toggle-state", "i", &stan)) p.zaznaczenie = stan;
    g_variant_unref(wlasnosci);
    g_variant_unref(dziecko);
    g_variant_unref(opakowane);
    wynik.push_back(p);
  }
  g_variant_unref(dzieci);
  g_variant_unref(korzen);
  g_variant_unref(odpowiedz);
  return wynik;
}

// Sends the "clicked" event a tray host sends when the user picks an entry. True means the shell
// answered within 5 s, not that the action has finished, so callers wait for its effect
// separately.
bool kliknij(GDBusConnection* magistrala, const std::string& nazwa, int id) {
  GVariant* odpowiedz = g_dbus_connection_call_sync(
      magistrala, nazwa.c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event",
      g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (odpowiedz == nullptr) return false;
  g_variant_unref(odpowiedz);
  return true;
}

// Stands for a left click on the tray icon, with 0, 0 as the screen position. As with kliknij,
// true only says that a reply came.
bool aktywuj(GDBusConnection* magistrala, const std::string& nazwa) {
  GVariant* odpowiedz = g_dbus_connection_call_sync(
      magistrala, nazwa.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
      g_variant_new("(ii)", 0, 0), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (odpowiedz == nullptr) return false;
  g_variant_unref(odpowiedz);
  return true;
}

// The name the item registered with, from the watcher's last "zarejestrowano" line.
std::string nazwa_elementu(const Potomek& obserwator) {
  const std::string tekst = obserwator.wyjscie();
  // Searching from the end picks the latest registration if there were several. Without one the
  // function returns an empty name.
  const auto i = tekst.rfind("zarejestrowano ");
  if (i == std::string::npos) return "";
  const auto poczatek = i + std::string("zarejestrowano ").size();
  // The name runs up to the next space: "zarejestrowano abc xyz" yields "abc". If no space
  // follows, substr stops at the end of the text.
  return tekst.substr(poczatek, tekst.find(' ', poczatek) - poczatek);
}

// Walks through the whole menu with a single shell, so each section relies on the window state
// left by the one before. The watcher starts first so that the item can register as soon as the
// shell is up.
TEST_F(Pulpit, ZasobnikRejestrujeSieAMenuDzialaJakTabela) {
  auto obserwator = swiat_->uruchom_atrape("obserwator_zasobnika.py", {}, "obserwator");
  auto powloka = uruchom_powloke({"--ukryty"});
  ASSERT_TRUE(obserwator->czekaj_na("zarejestrowano org.kde.StatusNotifierItem-"))
      << obserwator->wyjscie() << powloka->wyjscie_bledow();
  const std::string nazwa = nazwa_elementu(*obserwator);
  GDBusConnection* m = swiat_->magistrala();

  // The ten entries, in order, with their hints, separators and check items.
  const auto menu = uklad_menu(m, nazwa);
  // Each pair is the label and the expected check state, where -1 means no check mark and 0 an
  // unticked one. The tab separates the label from its shortcut hint.
  const std::vector<std::pair<std::string, int>> oczekiwane{
      {"Otwórz okno\tCtrl+Alt+Spacja", -1},
      {"Nowa rozmowa", -1},
      {"Pomocnik przy kursorze\tCtrl+Spacja", -1},
      {"Przybornik krawędzi", -1},
      {"", -1},
      {"Uruchamiaj przy logowaniu", 0},
      {"Wstrzymaj skróty globalne", 0},
      {"Ustawienia", -1},
      {"", -1},
      {"Wyłącz awaryjnie", -1}};
  ASSERT_EQ(menu.size(), oczekiwane.size());
  std::map<std::string, int> id;
  for (std::size_t i = 0; i < menu.size(); ++i) {
    EXPECT_EQ(menu[i].etykieta, oczekiwane[i].first) << i;
    EXPECT_EQ(menu[i].zaznaczenie, oczekiwane[i].second) << i;
    EXPECT_EQ(menu[i].rodzaj, oczekiwane[i].first.empty() ? "separator" : "") << i;
    // Keys are labels without the hint: "Otwórz okno\tCtrl+Alt+Spacja" is stored as "Otwórz okno".
    // A label with no tab is kept whole, since find then returns npos. Both separators share the
    // empty key, which is not looked up.
    id[menu[i].etykieta.substr(0, menu[i].etykieta.find('\t'))] = menu[i].id;
  }

  // Left click (Activate) on a hidden start: the window is shown and focused.
  // (A window never shown has no X window yet, so it is looked up after the click.)
  ASSERT_TRUE(aktywuj(m, nazwa));
  const auto okno = swiat_->okno(powloka->pid());
  ASSERT_TRUE(okno.has_value());
  EXPECT_TRUE(czekaj_na_stan(*okno, true, true));

  // Autostart twice: the entry appears and goes, the check mark follows, two log lines.
  const fs::path wpis = srodowisko_.baza() / "config/autostart/pl.kelvra.axo.windows.desktop";
  ASSERT_TRUE(kliknij(m, nazwa, id["Uruchamiaj przy logowaniu"]));
  EXPECT_TRUE(czekaj_az([&] { return fs::exists(wpis); }));
  EXPECT_TRUE(czekaj_na_dziennik("autostart: true"));
  // Index 5 is the autostart entry, after four commands and a separator; index 6, used further
  // down, is the pause entry. The layout is fetched afresh because the earlier snapshot does not
  // change.
  EXPECT_EQ(uklad_menu(m, nazwa)[5].zaznaczenie, 1);
  ASSERT_TRUE(kliknij(m, nazwa, id["Uruchamiaj przy logowaniu"]));
  EXPECT_TRUE(czekaj_na_dziennik("autostart: false"));
  // Checked without waiting: the shell must have removed the entry by the time it logs "autostart:
  // false".
  EXPECT_FALSE(fs::exists(wpis));
  EXPECT_EQ(uklad_menu(m, nazwa)[5].zaznaczenie, 0);

  // Paused: the window shortcut does nothing and logs nothing; resumed: it acts at once.
  ASSERT_TRUE(kliknij(m, nazwa, id["Wstrzymaj skróty globalne"]));
  // The pause writes no log line that the test relies on, so the check mark is polled. Pressing
  // the keys before it changes could still trigger the shortcut.
  EXPECT_TRUE(czekaj_az([&] { return uklad_menu(m, nazwa)[6].zaznaczenie == 1; }));
  const std::size_t przed = ile_razy(srodowisko_.dziennik(), "skrót: okno główne");
  skrot_okna();
  // That nothing happens cannot be polled for, so a fixed pause gives a wrong reaction time to
  // show up before the checks.
  std::this_thread::sleep_for(700ms);
  EXPECT_TRUE(swiat_->stan(*okno).widoczne);
  EXPECT_EQ(ile_razy(srodowisko_.dziennik(), "skrót: okno główne"), przed);
  ASSERT_TRUE(kliknij(m, nazwa, id["Wstrzymaj skróty globalne"]));
  EXPECT_TRUE(czekaj_az([&] { return uklad_menu(m, nazwa)[6].zaznaczenie == 0; }));
  // The window is still visible and focused from the Activate click, so a working shortcut has to
  // hide it.
  skrot_okna();
  EXPECT_TRUE(czekaj_na_stan(*okno, false));

  // "Nowa rozmowa" and "Ustawienia" bring the hidden window back (the page's part is in the
  // end-to-end journey); the helper items open the helper windows.
  ASSERT_TRUE(kliknij(m, nazwa, id["Nowa rozmowa"]));
  EXPECT_TRUE(czekaj_na_stan(*okno, true, true));
  ASSERT_TRUE(kliknij(m, nazwa, id["Pomocnik przy kursorze"]));
  EXPECT_TRUE(czekaj_na_dziennik("pomocnik: okno pokazane"));
  ASSERT_TRUE(kliknij(m, nazwa, id["Przybornik krawędzi"]));
  EXPECT_TRUE(czekaj_na_dziennik("przybornik: start"));

  // A restarted panel's watcher gets the item again.
  obserwator.reset();
  auto nowy = swiat_->uruchom_atrape("obserwator_zasobnika.py", {}, "obserwator2");
  EXPECT_TRUE(nowy->czekaj_na("zarejestrowano " + nazwa)) << nowy->wyjscie();

  // The shell may be gone before its reply to this click leaves, so only the exit counts.
  kliknij(m, nazwa, id["Wyłącz awaryjnie"]);
  EXPECT_EQ(powloka->czekaj_na_koniec(10s), 0);
}

// Runs the shell without any watcher at first. The missing tray must cost one log line and nothing
// else: the window still appears, and the item registers once a watcher turns up.
TEST_F(Pulpit, BezObszaruPowiadomienJednaLiniaIDalszaPraca) {
  auto powloka = uruchom_powloke();
  ASSERT_TRUE(czekaj_na_dziennik("zasobnik: brak obszaru powiadomień"));
  const auto okno = swiat_->okno(powloka->pid());
  ASSERT_TRUE(okno.has_value());
  EXPECT_TRUE(czekaj_na_stan(*okno, true));
  // The watcher appears later: the item registers then.
  auto obserwator = swiat_->uruchom_atrape("obserwator_zasobnika.py", {}, "obserwator");
  EXPECT_TRUE(obserwator->czekaj_na("zarejestrowano org.kde.StatusNotifierItem-"));
  // Counted at the very end, so repeated messages during the wait for the watcher would fail the
  // test.
  EXPECT_EQ(ile_razy(srodowisko_.dziennik(), "zasobnik: brak obszaru powiadomień"), 1u);
}

// ---- shortcuts on X11 -----------------------------------------------------------------------

TEST_F(Pulpit, SkrotOknaZMenedzeremOkienIZajetyCtrlSpacja) {
  // Another client holds Control+Space before the shell starts.
  Display* x = swiat_->x();
  // A key grab belongs to one client per key and modifier set, so the shell's own request for
  // plain Control+Space is refused by the server. The grab lasts as long as the test's display
  // connection.
  XGrabKey(x, XKeysymToKeycode(x, XK_space), ControlMask, DefaultRootWindow(x), False,
           GrabModeAsync, GrabModeAsync);
  // XGrabKey only queues the request; the sync makes the server process it before the shell starts
  // and competes for the key.
  XSync(x, False);

  auto powloka = uruchom_powloke();
  // Waits for the prefix only, so that either outcome ends the wait and the full line is judged
  // below. The snapshot must already hold the Ctrl+Alt+Spacja line, so the shell has to log that
  // shortcut first.
  ASSERT_TRUE(czekaj_na_dziennik("skrót Ctrl+Spacja: ")) << powloka->wyjscie_bledow();
  const std::string dziennik = srodowisko_.dziennik();
  EXPECT_NE(dziennik.find("skrót Ctrl+Alt+Spacja: zarejestrowany\n"), std::string::npos);
  EXPECT_NE(dziennik.find("skrót Ctrl+Spacja: nie zarejestrowano (kombinację trzyma już inny "
                          "program)\n"),
            std::string::npos)
      << dziennik;

  const auto okno = swiat_->okno(powloka->pid());
  ASSERT_TRUE(okno.has_value());
  ASSERT_TRUE(czekaj_na_stan(*okno, true, true));
  // Position before the first hide, compared after the window returns.
  const StanOkna poczatek = swiat_->stan(*okno);

  // Focused: hides; again: shows at the same place, focused.
  skrot_okna();
  ASSERT_TRUE(czekaj_na_stan(*okno, false));
  skrot_okna();
  ASSERT_TRUE(czekaj_na_stan(*okno, true, true));
  EXPECT_EQ(swiat_->stan(*okno).x, poczatek.x);
  EXPECT_EQ(swiat_->stan(*okno).y, poczatek.y);

  // Minimised: restored.
  ASSERT_TRUE(swiat_->xdotool({"windowminimize", "--sync", std::to_string(*okno)}));
  // The hidden state is polled before the keys are sent, otherwise the shortcut could still meet a
  // focused window and hide it.
  ASSERT_TRUE(czekaj_az([&] { return swiat_->stan(*okno).zminimalizowane; }));
  skrot_okna();
  EXPECT_TRUE(czekaj_az([&] {
    const StanOkna s = swiat_->stan(*okno);
    return s.widoczne && !s.zminimalizowane && s.aktywne;
  }));

  // Behind another window: brought forward, not hidden.
  swiat_->okno_testowe();
  // The same keys hide a focused window and raise an unfocused one, so the focus must have moved
  // to the test window first.
  ASSERT_TRUE(czekaj_az([&] { return !swiat_->stan(*okno).aktywne; }));
  skrot_okna();
  EXPECT_TRUE(czekaj_na_stan(*okno, true, true));

  // With Num Lock on the combination still reaches the shell.
  ASSERT_TRUE(swiat_->xdotool({"key", "Num_Lock"}));
  skrot_okna();
  EXPECT_TRUE(czekaj_na_stan(*okno, false));
  skrot_okna();
  EXPECT_TRUE(czekaj_na_stan(*okno, true, true));
  ASSERT_TRUE(swiat_->xdotool({"key", "Num_Lock"}));
}

// ---- the fallback commands ------------------------------------------------------------------

TEST_F(Pulpit, PrzelaczOknoIPomocnikZDrugiegoUruchomienia) {
  auto powloka = uruchom_powloke();
  const auto okno = swiat_->okno(powloka->pid());
  ASSERT_TRUE(okno.has_value());
  ASSERT_TRUE(czekaj_na_stan(*okno, true, true));

  // The window starts visible, so the first command must hide it and the second must show it
  // again.
  for (const bool widoczne : {false, true}) {
    // The command shares the environment of the running shell and must hand over its request and
    // exit with 0 within 5 s, not stay on as a second shell.
    Proces polecenie(srodowisko_, {"--przelacz-okno"}, swiat_->zmienne());
    EXPECT_EQ(polecenie.czekaj_na_koniec(5s), 0);
    // Focus is demanded only in the round that shows the window, as a hidden one cannot have it.
    EXPECT_TRUE(czekaj_na_stan(*okno, widoczne, widoczne)) << widoczne;
  }
  Proces pomocnik(srodowisko_, {"--pomocnik"}, swiat_->zmienne());
  EXPECT_EQ(pomocnik.czekaj_na_koniec(5s), 0);
  EXPECT_TRUE(czekaj_na_dziennik("pomocnik: okno pokazane"));
  EXPECT_TRUE(powloka->dziala());
}

// ---- shortcuts through the desktop portal ---------------------------------------------------

TEST_F(Pulpit, SkrotyPrzezPortal) {
  auto portal = swiat_->uruchom_atrape("portal_skrotow.py", {}, "portal");
  // Only the session type is changed; the window still opens on the X display, which is why the
  // window checks below keep working.
  auto powloka = uruchom_powloke({}, {{"XDG_SESSION_TYPE", "wayland"}});
  ASSERT_TRUE(czekaj_na_dziennik("skrót Ctrl+Spacja: ")) << powloka->wyjscie_bledow();
  const std::string dziennik = srodowisko_.dziennik();
  EXPECT_NE(dziennik.find("skrót Ctrl+Alt+Spacja: zarejestrowany (portal: Ctrl+Alt+Space)\n"),
            std::string::npos)
      << dziennik;
  EXPECT_NE(dziennik.find("skrót Ctrl+Spacja: zarejestrowany (portal: Ctrl+Space)\n"),
            std::string::npos);
  const std::string zapis = portal->wyjscie();
  const auto rejestracja = zapis.find("register pl.kelvra.axo.windows\n");
  const auto wiazanie = zapis.find("bind okno|Pokaż lub ukryj okno Kelvra Axo|CTRL+ALT+space\n");
  EXPECT_NE(rejestracja, std::string::npos) << zapis;
  EXPECT_NE(wiazanie, std::string::npos) << zapis;
  // The application has to register with the portal before it binds shortcuts, so the order in the
  // portal's output is checked as well as both lines.
  EXPECT_LT(rejestracja, wiazanie);
  EXPECT_NE(zapis.find("bind pomocnik|Pomocnik przy kursorze z zaznaczonym tekstem|CTRL+space\n"),
            std::string::npos);

  const auto okno = swiat_->okno(powloka->pid());
  ASSERT_TRUE(okno.has_value());
  ASSERT_TRUE(czekaj_na_stan(*okno, true, true));
  const auto nacisnij = [&](const char* id) {
    GVariant* odpowiedz = g_dbus_connection_call_sync(
        swiat_->magistrala(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "pl.kelvra.testy.Portal", "Nacisnij", g_variant_new("(s)", id), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    ASSERT_NE(odpowiedz, nullptr);
    g_variant_unref(odpowiedz);
  };
  nacisnij("okno");
  EXPECT_TRUE(czekaj_na_stan(*okno, false));
  nacisnij("okno");
  EXPECT_TRUE(czekaj_na_stan(*okno, true, true));
  nacisnij("pomocnik");
  EXPECT_TRUE(czekaj_na_dziennik("pomocnik: okno pokazane"));
}

// Runs two shells in turn, one against a portal that refuses and one with no portal at all. Each
// must log its own reason and stay running.
TEST_F(Pulpit, PortalOdmowionyLubNieobecny) {
  struct Przypadek {
    bool portal;
    const char* powod;
  };
  for (const auto& p : {Przypadek{true, "użytkownik nie zgodził się w oknie portalu"},
                        Przypadek{false, "pulpit nie ma portalu skrótów globalnych"}}) {
    std::unique_ptr<Potomek> portal;
    if (p.portal) portal = swiat_->uruchom_atrape("portal_skrotow.py", {"odmowa"}, "portal");
    // The wait below looks through the whole log, so lines left by the first case would satisfy it
    // before the second shell has written anything. Removing a file that does not exist yet is no
    // error.
    fs::remove(srodowisko_.plik_dziennika());
    auto powloka = uruchom_powloke({}, {{"XDG_SESSION_TYPE", "wayland"}});
    ASSERT_TRUE(czekaj_na_dziennik("skrót Ctrl+Spacja: ")) << powloka->wyjscie_bledow();
    const std::string dziennik = srodowisko_.dziennik();
    // The text stops before the closing bracket, so the shell may add details after the reason.
    EXPECT_NE(dziennik.find("skrót Ctrl+Alt+Spacja: nie zarejestrowano (" + std::string(p.powod)),
              std::string::npos)
        << dziennik;
    EXPECT_TRUE(powloka->dziala());
    // Ends the shell before the portal, which goes at the end of the iteration, and before the
    // next round deletes the log.
    powloka.reset();
  }
}

}  // namespace
}  // namespace axo::testy
