#include "swiat.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "../start/proces.hpp"

namespace axo::testy {

namespace fs = std::filesystem;

namespace {

pid_t uruchom_proces(const std::vector<std::string>& argv_teksty,
                     const std::map<std::string, std::string>& zmienne, const fs::path& wyjscie) {
  // All strings and pointer arrays are built before fork, so the child only makes system calls.
  // The vectors must stay alive until then, because argv and envp point into their strings.
  const std::vector<std::string> env_teksty = srodowisko_z(zmienne);
  std::vector<char*> argv;
  for (const auto& t : argv_teksty) argv.push_back(const_cast<char*>(t.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& t : env_teksty) envp.push_back(const_cast<char*>(t.c_str()));
  envp.push_back(nullptr);
  const std::string plik = wyjscie.string();
  const pid_t pid = fork();
  if (pid == 0) {
    // Append mode lets stdout and stderr share the file without overwriting each other. It also
    // keeps what an earlier process wrote under the same name.
    const int fd = open(plik.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // _exit skips the parent's exit handlers and the flushing of its copied stdio buffers. Status
    // 127 follows the shell's convention for a command that could not be run.
    if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(127);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// A file that does not exist yet reads as an empty string, so polling may begin before the child
// has created it.
std::string odczytaj(const fs::path& plik) {
  std::ifstream wejscie(plik, std::ios::binary);
  return {std::istreambuf_iterator<char>(wejscie), std::istreambuf_iterator<char>()};
}

std::size_t ile_razy(const std::string& tekst, const std::string& wzor) {
  std::size_t ile = 0;
  for (auto i = tekst.find(wzor); i != std::string::npos; i = tekst.find(wzor, i + 1)) ++ile;
  return ile;
}

// Returns an empty vector when the property is missing, has another type or is not in 32-bit
// format, so callers test for empty before reading element 0. At most 1024 values are read.
std::vector<unsigned long> wlasciwosc(Display* x, Window okno, const char* nazwa, Atom typ) {
  Atom faktyczny = 0;
  int format = 0;
  unsigned long ile = 0;
  unsigned long zostalo = 0;
  unsigned char* dane = nullptr;
  std::vector<unsigned long> wynik;
  if (XGetWindowProperty(x, okno, XInternAtom(x, nazwa, False), 0, 1024, False, typ, &faktyczny,
                         &format, &ile, &zostalo, &dane) == Success &&
      dane != nullptr) {
    if (format == 32) {
      // Xlib delivers 32-bit properties as an array of C longs, which take 8 bytes each on 64-bit
      // Linux; reading them as 32-bit integers would give wrong values.
      const auto* wartosci = reinterpret_cast<unsigned long*>(dane);
      wynik.assign(wartosci, wartosci + ile);
    }
    XFree(dane);
  }
  return wynik;
}

std::string nazwa_okna(Display* x, Window okno) {
  Atom typ = 0;
  int format = 0;
  unsigned long ile = 0;
  unsigned long zostalo = 0;
  unsigned char* dane = nullptr;
  std::string wynik;
  // The length is given in 32-bit units, so 256 allows titles of up to 1024 bytes. ile counts
  // bytes here because the text has format 8.
  if (XGetWindowProperty(x, okno, XInternAtom(x, "_NET_WM_NAME", False), 0, 256, False,
                         XInternAtom(x, "UTF8_STRING", False), &typ, &format, &ile, &zostalo,
                         &dane) == Success &&
      dane != nullptr) {
    wynik.assign(reinterpret_cast<char*>(dane), ile);
    XFree(dane);
  }
  return wynik;
}

// Searches depth first from the given window, since a window manager puts client windows inside
// its own frames and they are then not direct children of the root. Both the process id and the
// title must match, so another window of the same process is passed over.
std::optional<Window> szukaj(Display* x, Window okno, pid_t pid) {
  const auto pidy = wlasciwosc(x, okno, "_NET_WM_PID", XA_CARDINAL);
  if (!pidy.empty() && static_cast<pid_t>(pidy[0]) == pid && nazwa_okna(x, okno) == "Kelvra Axo") {
    return okno;
  }
  Window korzen = 0;
  Window rodzic = 0;
  Window* dzieci = nullptr;
  unsigned liczba = 0;
  // Fails if the window vanished during the walk; that branch then counts as having no match and
  // the search goes on with its siblings.
  if (!XQueryTree(x, okno, &korzen, &rodzic, &dzieci, &liczba)) return std::nullopt;
  std::optional<Window> wynik;
  for (unsigned i = 0; i < liczba && !wynik; ++i) wynik = szukaj(x, dzieci[i], pid);
  if (dzieci != nullptr) XFree(dzieci);
  return wynik;
}

}  // namespace

Potomek::Potomek(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& zmienne, const fs::path& wyjscie)
    : wyjscie_(wyjscie) {
  pid_ = uruchom_proces(argv, zmienne, wyjscie);
}

Potomek::~Potomek() { zakoncz(); }

// Asks with SIGTERM, polls for up to 5 s, then kills. Both paths reap the child, so no zombie
// remains. Setting pid_ to -1 makes a second call, such as the one from the destructor, do
// nothing.
void Potomek::zakoncz() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  if (!czekaj_az([&] { return waitpid(pid_, &status, WNOHANG) == pid_; },
                 std::chrono::seconds(5))) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

std::string Potomek::wyjscie() const { return odczytaj(wyjscie_); }

// Counts matches in everything written so far, so text that appeared before the call counts too.
bool Potomek::czekaj_na(const std::string& tekst, int ile, std::chrono::milliseconds limit) const {
  return czekaj_az([&] { return ile_razy(wyjscie(), tekst) >= static_cast<std::size_t>(ile); },
                   limit);
}

// Blocks until the command ends. It returns the exit code, 127 if the program could not be
// started, or -1 if a signal ended it.
int uruchom(const std::vector<std::string>& argv,
            const std::map<std::string, std::string>& zmienne) {
  const pid_t pid = uruchom_proces(argv, zmienne, "/dev/null");
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each step needs the one before: openbox needs the display and both need their addresses stored
// before zmienne() is called. A part that does not come up throws, so a test never runs on a
// half-built desktop.
Swiat::Swiat(const fs::path& katalog) : katalog_(katalog) {
  // Xvfb picks a free display itself and writes its number once it accepts connections.
  xvfb_ =
      std::make_unique<Potomek>(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0",
                                                         "1920x1080x24", "-nolisten", "tcp"},
                                std::map<std::string, std::string>{}, katalog_ / "xvfb.txt");
  if (!czekaj_az([&] {
        // Its warnings share the file: the number is the line made of digits only.
        std::istringstream wiersze(xvfb_->wyjscie());
        std::string wiersz;
        while (std::getline(wiersze, wiersz)) {
          if (!wiersz.empty() && wiersz.find_first_not_of("0123456789") == std::string::npos) {
            // A line "99" becomes the display name ":99".
            display_ = ":" + wiersz;
            return true;
          }
        }
        return false;
      })) {
    throw std::runtime_error("Xvfb nie wystartował: " + xvfb_->wyjscie());
  }
  // The socket path is chosen here, so the address is known in advance; the address the daemon
  // prints serves only as the sign that it is listening.
  const fs::path gniazdo = katalog_ / "magistrala";
  magistrala_procesu_ = std::make_unique<Potomek>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork",
                               "--address=unix:path=" + gniazdo.string(), "--print-address=1"},
      std::map<std::string, std::string>{}, katalog_ / "dbus.txt");
  if (!magistrala_procesu_->czekaj_na("unix:")) {
    throw std::runtime_error("dbus-daemon nie wystartował");
  }
  adres_magistrali_ = "unix:path=" + gniazdo.string();

  x_ = XOpenDisplay(display_.c_str());
  if (x_ == nullptr) throw std::runtime_error("brak połączenia z " + display_);
  // Xlib's default handler ends the whole process on a protocol error, and a window may disappear
  // between two queries. With errors ignored, the calls report failure through their return
  // values. The handler applies to the whole test process.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  menedzer_ = std::make_unique<Potomek>(std::vector<std::string>{"openbox", "--sm-disable"},
                                        zmienne(), katalog_ / "openbox.txt");
  // The window manager is there once it names itself on the root window.
  if (!czekaj_az([&] {
        return !wlasciwosc(x_, DefaultRootWindow(x_), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW)
                    .empty();
      })) {
    throw std::runtime_error("openbox nie wystartował: " + menedzer_->wyjscie());
  }
  GError* blad = nullptr;
  // Opens a connection of its own to the private bus address. The message bus flag makes GLib
  // perform the Hello exchange, without which the bus would not route calls.
  magistrala_ = g_dbus_connection_new_for_address_sync(
      adres_magistrali_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &blad);
  if (magistrala_ == nullptr) {
    const std::string tekst = blad->message;
    g_error_free(blad);
    throw std::runtime_error("magistrala: " + tekst);
  }
}

// Stops things in reverse order. The X connection is closed before the server ends, because Xlib
// terminates the process when it loses a live connection.
Swiat::~Swiat() {
  if (magistrala_ != nullptr) g_object_unref(magistrala_);
  menedzer_.reset();
  if (x_ != nullptr) XCloseDisplay(x_);
  magistrala_procesu_.reset();
  xvfb_.reset();
}

// Base environment for every process on this desktop, valid once display_ and adres_magistrali_
// are set. Tests may replace single entries in their copy.
std::map<std::string, std::string> Swiat::zmienne() const {
  return {{"DISPLAY", display_},
          {"DBUS_SESSION_BUS_ADDRESS", adres_magistrali_},
          {"WAYLAND_DISPLAY", ""},
          {"XDG_SESSION_TYPE", ""}};
}

std::optional<Window> Swiat::okno(pid_t pid) {
  std::optional<Window> wynik;
  // Polls because the shell creates its window some time after it starts. On a timeout wynik is
  // still empty, so the result of the wait itself is not needed.
  czekaj_az([&] {
    wynik = szukaj(x_, DefaultRootWindow(x_), pid);
    return wynik.has_value();
  });
  return wynik;
}

StanOkna Swiat::stan(Window okno) {
  StanOkna wynik;
  // Lets the server work through requests already sent, so that the answers below reflect them. If
  // the window no longer exists, the default StanOkna is returned.
  XSync(x_, False);
  XWindowAttributes atrybuty{};
  if (!XGetWindowAttributes(x_, okno, &atrybuty)) return wynik;
  // IsViewable also requires all parent windows to be mapped, so a window inside a hidden frame
  // counts as not visible.
  wynik.widoczne = atrybuty.map_state == IsViewable;
  const Atom ukryte = XInternAtom(x_, "_NET_WM_STATE_HIDDEN", False);
  for (unsigned long a : wlasciwosc(x_, okno, "_NET_WM_STATE", XA_ATOM)) {
    if (a == ukryte) wynik.zminimalizowane = true;
  }
  const auto aktywne = wlasciwosc(x_, DefaultRootWindow(x_), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  wynik.aktywne = !aktywne.empty() && aktywne[0] == okno;
  Window dziecko = 0;
  // The attributes give a position relative to the parent, which may be the window manager's
  // frame; translating the corner 0, 0 gives the place on the screen.
  XTranslateCoordinates(x_, okno, DefaultRootWindow(x_), 0, 0, &wynik.x, &wynik.y, &dziecko);
  return wynik;
}

// Runs with this desktop's variables, so the keys go to the private display. True means that
// xdotool exited with 0.
bool Swiat::xdotool(const std::vector<std::string>& argumenty) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), argumenty.begin(), argumenty.end());
  return uruchom(argv, zmienne()) == 0;
}

Window Swiat::okno_testowe() {
  const Window okno = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 100, 100, 400, 300, 0, 0,
                                          WhitePixel(x_, DefaultScreen(x_)));
  XStoreName(x_, okno, "inne okno");
  XMapWindow(x_, okno);
  XSync(x_, False);
  // Activation is requested only once the window is viewable, since the window manager first has
  // to map it. The window belongs to the test's connection and lives until that is closed.
  czekaj_az([&] {
    XWindowAttributes a{};
    return XGetWindowAttributes(x_, okno, &a) && a.map_state == IsViewable;
  });
  xdotool({"windowactivate", "--sync", std::to_string(okno)});
  return okno;
}

std::unique_ptr<Potomek> Swiat::uruchom_atrape(const std::string& skrypt,
                                               const std::vector<std::string>& argumenty,
                                               const std::string& nazwa) {
  std::vector<std::string> argv{"/usr/bin/python3",
                                (fs::path(AXO_KATALOG_TESTOW_PULPITU) / skrypt).string()};
  argv.insert(argv.end(), argumenty.begin(), argumenty.end());
  auto potomek = std::make_unique<Potomek>(argv, zmienne(), katalog_ / (nazwa + ".txt"));
  if (!potomek->czekaj_na("gotowy")) {
    throw std::runtime_error(skrypt + " nie wystartował: " + potomek->wyjscie());
  }
  return potomek;
}

}  // namespace axo::testy
