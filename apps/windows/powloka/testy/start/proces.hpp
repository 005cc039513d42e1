#pragma once
// Running the built shell as a user would, under the X display the tests are given, with its own
// fresh configuration, state and runtime directories; and looking at its windows through Xlib.

#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace axo::testy {

// This process's environment with `zmiany` applied (an empty value removes the variable), as
// "NAME=value" texts for execve.
std::vector<std::string> srodowisko_z(const std::map<std::string, std::string>& zmiany);

// Waits until `warunek` holds, checking every 50 ms, for at most `limit`.
bool czekaj_az(const std::function<bool()>& warunek,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

// Fresh XDG directories for one test, removed afterwards.
class Srodowisko {
 public:
  Srodowisko();
  ~Srodowisko();
  Srodowisko(const Srodowisko&) = delete;
  Srodowisko& operator=(const Srodowisko&) = delete;

  const std::filesystem::path& baza() const { return baza_; }
  std::filesystem::path katalog_uruchomieniowy() const { return baza_ / "runtime"; }
  std::filesystem::path plik_dziennika() const;
  std::string dziennik() const;
  // Environment for the shell: the test's own plus the fresh XDG directories and `dodatkowe`
  // (an empty value removes the variable).
  std::vector<std::string> zmienne(const std::map<std::string, std::string>& dodatkowe = {}) const;

 private:
  std::filesystem::path baza_;
};

class Proces {
 public:
  Proces(const Srodowisko& srodowisko, const std::vector<std::string>& argumenty,
         const std::map<std::string, std::string>& dodatkowe = {});
  ~Proces();  // ends the process if it still runs
  Proces(const Proces&) = delete;
  Proces& operator=(const Proces&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status once the process has ended within `limit`; -signal when killed.
  std::optional<int> czekaj_na_koniec(std::chrono::milliseconds limit);
  bool dziala();
  std::string wyjscie_bledow() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path plik_bledow_;
};

struct OknoX {
  Window id;
  std::string tytul;
  bool widoczne;
  int x, y;
  int szerokosc, wysokosc;
};

class Ekran {
 public:
  Ekran();  // the display named by DISPLAY
  ~Ekran();
  Ekran(const Ekran&) = delete;
  Ekran& operator=(const Ekran&) = delete;

  bool dostepny() const { return display_ != nullptr; }
  int szerokosc() const;
  int wysokosc() const;
  // Top-level windows of process `pid` titled `tytul`.
  std::vector<OknoX> okna(pid_t pid, const std::string& tytul = "Kelvra Axo");
  std::optional<OknoX> widoczne_okno(pid_t pid, const std::string& tytul = "Kelvra Axo");
  // Whether the window carries an icon (_NET_WM_ICON).
  bool ma_ikone(Window okno);
  // What a window manager's close button sends.
  void popros_o_zamkniecie(Window okno);
  void przesun(Window okno, int x, int y);

 private:
  Display* display_ = nullptr;
};

}  // namespace axo::testy
