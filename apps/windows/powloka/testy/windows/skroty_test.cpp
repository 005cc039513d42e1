// Shortcuts: registering both, and the reason given when another process holds one.

#include "platforma/windows/skroty.hpp"

#include <gtest/gtest.h>

#include <string>

#include "pomocnicy.hpp"

namespace axo::platforma {
namespace {

// Holds the helper shortcut until the event named in argv[0] is set, having set argv[1] when
// it got it; exit code 1 when it could not register.
const bool kRola = [] {
  testy::role()["trzyma-skrot"] = [](int, char** argv) {
    if (zarejestruj_skrot(kSkrotPomocnika)) return 1;
    HANDLE gotowe = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1]);
    HANDLE koniec = OpenEventA(SYNCHRONIZE, FALSE, argv[0]);
    SetEvent(gotowe);
    WaitForSingleObject(koniec, 30000);
    return 0;
  };
  return true;
}();

TEST(Skroty, ZajetaKombinacjaPodajePowodSystemu) {
  const std::string id = std::to_string(GetCurrentProcessId());
  HANDLE gotowe = CreateEventA(nullptr, TRUE, FALSE, ("axo-skrot-gotowe-" + id).c_str());
  HANDLE koniec = CreateEventA(nullptr, TRUE, FALSE, ("axo-skrot-koniec-" + id).c_str());
  {
    testy::Pomocnik inny({L"trzyma-skrot",
                          L"axo-skrot-koniec-" + std::wstring(id.begin(), id.end()),
                          L"axo-skrot-gotowe-" + std::wstring(id.begin(), id.end())});
    ASSERT_EQ(WaitForSingleObject(gotowe, 20000), WAIT_OBJECT_0);

    EXPECT_EQ(zarejestruj_skrot(kSkrotOkna), std::nullopt);
    const auto blad = zarejestruj_skrot(kSkrotPomocnika);
    ASSERT_TRUE(blad.has_value());
    EXPECT_TRUE(blad->starts_with("kombinację zajął inny program: ")) << *blad;
    EXPECT_TRUE(blad->ends_with("(kod 1409)")) << *blad;
    wyrejestruj_skrot(kSkrotOkna);

    SetEvent(koniec);
    EXPECT_EQ(inny.czekaj(20000), 0);
  }
  // Free again once the other process has gone.
  EXPECT_EQ(zarejestruj_skrot(kSkrotPomocnika), std::nullopt);
  wyrejestruj_skrot(kSkrotPomocnika);
  CloseHandle(gotowe);
  CloseHandle(koniec);
}

}  // namespace
}  // namespace axo::platforma
