#pragma once
// The process's command-line arguments as UTF-8, read from the UTF-16 command line (main's argv
// is in the ANSI code page and loses every character outside it).

#include <string>
#include <vector>

namespace axo::platforma {

// The arguments after the program's name.
std::vector<std::string> argumenty_procesu();

}  // namespace axo::platforma
