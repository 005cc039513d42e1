// Writes the command manifest (every command and bridge operation a page may call, with its
// argument names) to the file named by the only argument. Run by the build.

#include <fstream>
#include <iostream>

#include "lib/most/polecenia.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "użycie: manifest-polecen PLIK\n";
    return 2;
  }
  std::ofstream plik(argv[1], std::ios::binary | std::ios::trunc);
  plik << axo::most::manifest_polecen().dump(2) << '\n';
  if (!plik.flush()) {
    std::cerr << "manifest-polecen: nie można zapisać " << argv[1] << '\n';
    return 1;
  }
  return 0;
}
