// Test runner of the Windows backend. Some tests start this program again as a helper process
// (a second instance, a holder of a shortcut): `--pomocnik <rola> ...` selects that role instead
// of the tests.

#include <gtest/gtest.h>

#include <string_view>

#include "pomocnicy.hpp"

int main(int argc, char** argv) {
  if (argc >= 3 && std::string_view(argv[1]) == "--pomocnik") {
    return axo::testy::uruchom_pomocnika(argc - 2, argv + 2);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
