#pragma once
// Helper processes of the Windows tests: this test program started again in another role.

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace axo::testy {

// The roles by name; a test file adds its own from a static initialiser.
std::map<std::string, std::function<int(int, char**)>>& role();

// Runs the role argv[0] with its arguments; gives the process's exit code.
int uruchom_pomocnika(int argc, char** argv);

// A running helper process; killed on destruction if still running.
class Pomocnik {
 public:
  explicit Pomocnik(const std::vector<std::wstring>& argumenty);
  ~Pomocnik();
  Pomocnik(const Pomocnik&) = delete;
  Pomocnik& operator=(const Pomocnik&) = delete;
  // Waits up to `ms` for the process to end; its exit code, or -1 on timeout.
  int czekaj(DWORD ms);
  HANDLE proces() const { return proces_; }

 private:
  HANDLE proces_ = nullptr;
};

}  // namespace axo::testy
