/*
 * Starts the test program again as a helper process and runs the chosen role inside it. The parent
 * builds a command line with "--pomocnik", the role name and its arguments; in the child,
 * uruchom_pomocnika looks the name up in the shared map and returns the role's result as exit
 * code. A role must therefore be registered before main runs.
 */
#include "pomocnicy.hpp"

#include <cstdio>
#include <functional>
#include <map>
#include <string_view>

namespace axo::testy {

// Roles are added by the test files that need them (see the registrations there).
std::map<std::string, std::function<int(int, char**)>>& role() {
  // Created on first use, so static initialisers in other source files can register roles in
  // whatever order they run.
  static std::map<std::string, std::function<int(int, char**)>> wszystkie;
  return wszystkie;
}

int uruchom_pomocnika(int argc, char** argv) {
  const auto it = role().find(argv[0]);
  if (it == role().end()) {
    std::fprintf(stderr, "nieznana rola pomocnika: %s\n", argv[0]);
    return 2;
  }
  return it->second(argc - 1, argv + 1);
}

Pomocnik::Pomocnik(const std::vector<std::wstring>& argumenty) {
  wchar_t program[MAX_PATH];
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring linia = L"\"" + std::wstring(program) + L"\" --pomocnik";
  // Arguments are quoted but not escaped, so they must contain no quotes and not end in a
  // backslash.
  for (const auto& a : argumenty) linia += L" \"" + a + L"\"";
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION info{};
  if (CreateProcessW(program, linia.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                     &info)) {
    CloseHandle(info.hThread);
    proces_ = info.hProcess;
  }
}

Pomocnik::~Pomocnik() {
  if (proces_ == nullptr) return;
  if (WaitForSingleObject(proces_, 0) == WAIT_TIMEOUT) TerminateProcess(proces_, 99);
  CloseHandle(proces_);
}

int Pomocnik::czekaj(DWORD ms) {
  if (proces_ == nullptr || WaitForSingleObject(proces_, ms) != WAIT_OBJECT_0) return -1;
  DWORD kod = 0;
  GetExitCodeProcess(proces_, &kod);
  return static_cast<int>(kod);
}

}  // namespace axo::testy
