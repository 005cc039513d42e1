/*
 * Starts the built program in its own directories and observes it from outside, through its log,
 * standard error, exit status and X windows. Srodowisko makes the directories and turns them into
 * environment variables, and Proces passes these to execve in a forked child. The child runs on
 * its own schedule, so waiting means polling with czekaj_az, which Proces also uses to wait for
 * the exit. Ekran has its own X connection and finds windows by the pid they declare, which the
 * caller takes from Proces. A Srodowisko must outlive its processes, because its destructor
 * deletes the directories they use.
 */
#include "proces.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace axo::testy {

namespace fs = std::filesystem;

// The condition is tested before the clock, so it runs once even with a limit of zero;
// Proces::dziala relies on this.
bool czekaj_az(const std::function<bool()>& warunek, std::chrono::milliseconds limit) {
  const auto termin = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (warunek()) return true;
    if (std::chrono::steady_clock::now() >= termin) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

namespace {

// A file that cannot be opened reads as empty text, so a log can be polled before the program has
// created it.
std::string odczytaj(const fs::path& plik) {
  std::ifstream wejscie(plik, std::ios::binary);
  return {std::istreambuf_iterator<char>(wejscie), std::istreambuf_iterator<char>()};
}

}  // namespace

Srodowisko::Srodowisko() {
  // mkdtemp replaces the six X characters in place, so it needs a writable string.
  std::string wzor = (fs::temp_directory_path() / "axo-proces-XXXXXX").string();
  baza_ = mkdtemp(wzor.data());
  for (const char* katalog : {"config", "state", "runtime", "home"}) {
    fs::create_directories(baza_ / katalog);
  }
  // The XDG rules require a runtime directory open to its owner alone, whatever the umask gave it.
  fs::permissions(katalog_uruchomieniowy(), fs::perms::owner_all);
}

Srodowisko::~Srodowisko() {
  std::error_code pominiety;
  fs::remove_all(baza_, pominiety);
}

fs::path Srodowisko::plik_dziennika() const {
  return baza_ / "state" / "pl.kelvra.axo.windows" / "logs" / "axo.log";
}

std::string Srodowisko::dziennik() const { return odczytaj(plik_dziennika()); }

std::vector<std::string> srodowisko_z(const std::map<std::string, std::string>& zmiany) {
  std::map<std::string, std::string> wszystkie;
  for (char** z = environ; *z != nullptr; ++z) {
    const std::string wpis = *z;
    const auto rownosc = wpis.find('=');
    // Splits at the first '=', so a value may contain that sign itself: A=b=c gives the name A and
    // the value b=c.
    if (rownosc != std::string::npos) wszystkie[wpis.substr(0, rownosc)] = wpis.substr(rownosc + 1);
  }
  for (const auto& [nazwa, wartosc] : zmiany) {
    if (wartosc.empty()) {
      wszystkie.erase(nazwa);
    } else {
      wszystkie[nazwa] = wartosc;
    }
  }
  std::vector<std::string> wynik;
  for (const auto& [nazwa, wartosc] : wszystkie) wynik.push_back(nazwa + "=" + wartosc);
  return wynik;
}

std::vector<std::string> Srodowisko::zmienne(
    const std::map<std::string, std::string>& dodatkowe) const {
  std::map<std::string, std::string> zmiany = {
      {"HOME", (baza_ / "home").string()},
      {"XDG_CONFIG_HOME", (baza_ / "config").string()},
      {"XDG_STATE_HOME", (baza_ / "state").string()},
      {"XDG_RUNTIME_DIR", katalog_uruchomieniowy().string()},
      {"AXO_AUTOMATYZACJA", ""},
      {"AXO_POMIAR_STARTU", ""},
  };
  // Applied after the defaults, so a test can override a directory or set one of the two AXO_
  // variables that are otherwise removed.
  for (const auto& [nazwa, wartosc] : dodatkowe) zmiany[nazwa] = wartosc;
  return srodowisko_z(zmiany);
}

Proces::Proces(const Srodowisko& srodowisko, const std::vector<std::string>& argumenty,
               const std::map<std::string, std::string>& dodatkowe) {
  // Shared by all Proces objects, so two processes in one Srodowisko write to different error
  // files.
  static int licznik = 0;
  plik_bledow_ = srodowisko.baza() / ("stderr-" + std::to_string(++licznik) + ".txt");
  std::vector<std::string> argv_teksty{AXO_PLIK_WYKONYWALNY};
  argv_teksty.insert(argv_teksty.end(), argumenty.begin(), argumenty.end());
  const std::vector<std::string> env_teksty = srodowisko.zmienne(dodatkowe);
  // The pointers lead into argv_teksty and env_teksty, which must stay unchanged until execve.
  // Everything is built before fork because the child of a program with several threads must not
  // allocate: another thread may have held the heap lock.
  std::vector<char*> argv;
  for (auto& t : argv_teksty) argv.push_back(const_cast<char*>(t.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& t : env_teksty) envp.push_back(const_cast<char*>(t.c_str()));
  envp.push_back(nullptr);
  const std::string bledy = plik_bledow_.string();
  pid_ = fork();
  if (pid_ == 0) {
    const int fd_bledow = open(bledy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int fd_nic = open("/dev/null", O_WRONLY);
    // _exit, unlike exit, does not run the exit handlers or flush the buffers copied from the
    // parent; 127 is the shell's usual code for a command that could not be run.
    if (fd_bledow < 0 || fd_nic < 0 || dup2(fd_bledow, 2) < 0 || dup2(fd_nic, 1) < 0) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
}

Proces::~Proces() {
  // Once status_ is set the child has been reaped and its pid may be reused, so no signal is sent.
  // A failed fork leaves -1, with which kill would signal every process it may reach.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGTERM);
    if (!czekaj_na_koniec(std::chrono::seconds(5))) {
      kill(pid_, SIGKILL);
      czekaj_na_koniec(std::chrono::seconds(5));
    }
  }
}

std::optional<int> Proces::czekaj_na_koniec(std::chrono::milliseconds limit) {
  // waitpid reports the end of a child only once, so later calls are answered from the stored
  // status. An exit with 3 gives 3, an end by SIGTERM gives -15.
  if (status_) return status_;
  czekaj_az(
      [&] {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        }
        return status_.has_value();
      },
      limit);
  return status_;
}

bool Proces::dziala() { return !czekaj_na_koniec(std::chrono::milliseconds(0)).has_value(); }

std::string Proces::wyjscie_bledow() const { return odczytaj(plik_bledow_); }

// A null display_ means that no display could be opened; callers must check dostepny before using
// the other methods. The error handler is set for the whole test program and stays after this
// object is gone.
Ekran::Ekran() : display_(XOpenDisplay(nullptr)) {
  // Windows of other processes come and go while the tree is read: a window gone between two
  // requests is simply skipped, not a reason to end the test program.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

Ekran::~Ekran() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

int Ekran::szerokosc() const { return DisplayWidth(display_, DefaultScreen(display_)); }
int Ekran::wysokosc() const { return DisplayHeight(display_, DefaultScreen(display_)); }

// Looks only at direct children of the root window, hidden ones included, so a window placed
// inside a window manager's frame is not found.
std::vector<OknoX> Ekran::okna(pid_t pid, const std::string& tytul) {
  std::vector<OknoX> wynik;
  const Window korzen = DefaultRootWindow(display_);
  Window rodzic_korzenia = 0;
  Window rodzic = 0;
  Window* dzieci = nullptr;
  unsigned int liczba = 0;
  if (!XQueryTree(display_, korzen, &rodzic_korzenia, &rodzic, &dzieci, &liczba)) return wynik;
  const Atom atom_pid = XInternAtom(display_, "_NET_WM_PID", False);
  const Atom atom_nazwy = XInternAtom(display_, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  for (unsigned int i = 0; i < liczba; ++i) {
    Atom typ = 0;
    int format = 0;
    unsigned long ile = 0;
    unsigned long zostalo = 0;
    unsigned char* dane = nullptr;
    if (XGetWindowProperty(display_, dzieci[i], atom_pid, 0, 1, False, XA_CARDINAL, &typ, &format,
                           &ile, &zostalo, &dane) != Success ||
        dane == nullptr) {
      continue;
    }
    // Xlib delivers 32-bit property items as an array of long, even where long has 64 bits, hence
    // the cast.
    const auto pid_okna = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(dane));
    XFree(dane);
    if (pid_okna != pid) continue;
    std::string nazwa;
    if (XGetWindowProperty(display_, dzieci[i], atom_nazwy, 0, 1024, False, utf8, &typ, &format,
                           &ile, &zostalo, &dane) == Success &&
        dane != nullptr) {
      nazwa.assign(reinterpret_cast<char*>(dane), ile);
      XFree(dane);
    }
    if (nazwa != tytul) continue;
    XWindowAttributes atrybuty{};
    if (!XGetWindowAttributes(display_, dzieci[i], &atrybuty)) continue;
    int x = 0;
    int y = 0;
    Window pominiete = 0;
    XTranslateCoordinates(display_, dzieci[i], korzen, 0, 0, &x, &y, &pominiete);
    wynik.push_back({dzieci[i], nazwa, atrybuty.map_state == IsViewable, x, y, atrybuty.width,
                     atrybuty.height});
  }
  if (dzieci != nullptr) XFree(dzieci);
  return wynik;
}

std::optional<OknoX> Ekran::widoczne_okno(pid_t pid, const std::string& tytul) {
  for (const auto& okno : okna(pid, tytul)) {
    if (okno.widoczne) return okno;
  }
  return std::nullopt;
}

// The property starts with the width and height of the first image, so two items prove that an
// icon is there without fetching its pixels.
bool Ekran::ma_ikone(Window okno) {
  Atom typ = 0;
  int format = 0;
  unsigned long ile = 0;
  unsigned long zostalo = 0;
  unsigned char* dane = nullptr;
  const bool jest =
      XGetWindowProperty(display_, okno, XInternAtom(display_, "_NET_WM_ICON", False), 0, 2, False,
                         XA_CARDINAL, &typ, &format, &ile, &zostalo, &dane) == Success &&
      dane != nullptr && ile == 2;
  if (dane != nullptr) XFree(dane);
  return jest;
}

void Ekran::popros_o_zamkniecie(Window okno) {
  XEvent zdarzenie{};
  zdarzenie.xclient.type = ClientMessage;
  zdarzenie.xclient.window = okno;
  zdarzenie.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  zdarzenie.xclient.format = 32;
  zdarzenie.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  zdarzenie.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, okno, False, NoEventMask, &zdarzenie);
  // No reply is awaited here, so without the flush the message could stay in Xlib's output buffer.
  // The window reacts later, and callers have to poll for the effect.
  XFlush(display_);
}

void Ekran::przesun(Window okno, int x, int y) {
  XMoveWindow(display_, okno, x, y);
  XFlush(display_);
}

}  // namespace axo::testy
