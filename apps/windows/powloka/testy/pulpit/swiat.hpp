#pragma once
// The desktop a test of the tray and the shortcuts runs on: its own X display (Xvfb) with a real
// window manager (openbox), its own session bus, child processes whose output is read back
// (stand-ins of desktop services, xdotool), and the main window's state as the window manager
// and the X server see it.

#include <X11/Xlib.h>
#include <gio/gio.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace axo::testy {

// A child process with its standard output (and errors) in a file.
class Potomek {
 public:
  Potomek(const std::vector<std::string>& argv, const std::map<std::string, std::string>& zmienne,
          const std::filesystem::path& wyjscie);
  ~Potomek();
  Potomek(const Potomek&) = delete;
  Potomek& operator=(const Potomek&) = delete;

  std::string wyjscie() const;
  // Waits until the output holds `tekst` `ile` times.
  bool czekaj_na(const std::string& tekst, int ile = 1,
                 std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
  void zakoncz();

 private:
  pid_t pid_ = -1;
  std::filesystem::path wyjscie_;
};

// Runs a command to its end with the world's variables; gives its exit status.
int uruchom(const std::vector<std::string>& argv,
            const std::map<std::string, std::string>& zmienne);

struct StanOkna {
  bool widoczne = false;
  bool zminimalizowane = false;
  bool aktywne = false;  // the window manager's active window
  int x = 0;
  int y = 0;
};

class Swiat {
 public:
  explicit Swiat(const std::filesystem::path& katalog);
  ~Swiat();
  Swiat(const Swiat&) = delete;
  Swiat& operator=(const Swiat&) = delete;

  // DISPLAY and the session bus for child processes; a Wayland session is ruled out.
  std::map<std::string, std::string> zmienne() const;
  Display* x() const { return x_; }
  GDBusConnection* magistrala() const { return magistrala_; }

  // The top-level window of process `pid` titled "Kelvra Axo", once it exists.
  std::optional<Window> okno(pid_t pid);
  StanOkna stan(Window okno);
  // xdotool with the world's display; true when it exits 0.
  bool xdotool(const std::vector<std::string>& argumenty);
  // A plain window of the test's own, mapped and made active by the window manager.
  Window okno_testowe();

  std::unique_ptr<Potomek> uruchom_atrape(const std::string& skrypt,
                                          const std::vector<std::string>& argumenty,
                                          const std::string& nazwa);

 private:
  std::filesystem::path katalog_;
  std::string display_;
  std::string adres_magistrali_;
  std::unique_ptr<Potomek> xvfb_;
  std::unique_ptr<Potomek> magistrala_procesu_;
  std::unique_ptr<Potomek> menedzer_;
  Display* x_ = nullptr;
  GDBusConnection* magistrala_ = nullptr;
};

}  // namespace axo::testy
