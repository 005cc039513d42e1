/*
 * Splits the process's wide command line and converts its arguments, giving an empty list when
 * splitting fails.
 */
#include "platforma/windows/argumenty.hpp"

#include <windows.h>

#include <shellapi.h>

#include "platforma/windows/system/tekst_windows.hpp"

namespace axo::platforma {

std::vector<std::string> argumenty_procesu() {
  int liczba = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &liczba);
  std::vector<std::string> wynik;
  if (argv == nullptr) return wynik;
  for (int i = 1; i < liczba; ++i) wynik.push_back(waski(argv[i]));
  // A single block holds both pointers and strings.
  LocalFree(argv);
  return wynik;
}

}  // namespace axo::platforma
