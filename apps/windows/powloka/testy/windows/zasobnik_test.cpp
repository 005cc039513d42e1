// The tray icon: the clicks it forwards, a notification, and the pointer's monitor.

#include "platforma/windows/zasobnik.hpp"

#include <gtest/gtest.h>

#include <string>

namespace axo::platforma {
namespace {

TEST(Zasobnik, LewyPrzyciskIMenuTrafiajaDoObslugi) {
  int lewy = 0;
  std::optional<Punkt> menu;
  // The handlers capture the local counters by reference, so these are declared before the icon
  // and outlive it.
  auto wynik = IkonaZasobnika::utworz("Kelvra Axo", {[&] { ++lewy; }, [&](Punkt p) { menu = p; }});
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<IkonaZasobnika>>(wynik))
      << std::get<std::string>(wynik);
  const auto& ikona = std::get<std::unique_ptr<IkonaZasobnika>>(wynik);

  // What the shell's notification area sends with NOTIFYICON_VERSION_4.
  SendMessageW(ikona->okno(), IkonaZasobnika::kKomunikat, MAKEWPARAM(300, 200),
               MAKELPARAM(WM_LBUTTONDOWN, 1));
  // Press and release together must count as one click.
  SendMessageW(ikona->okno(), IkonaZasobnika::kKomunikat, MAKEWPARAM(300, 200),
               MAKELPARAM(WM_LBUTTONUP, 1));
  EXPECT_EQ(lewy, 1);
  EXPECT_FALSE(menu.has_value());
  SendMessageW(ikona->okno(), IkonaZasobnika::kKomunikat, MAKEWPARAM(640, 480),
               MAKELPARAM(WM_RBUTTONUP, 1));
  // A right click arrives as two messages, and the menu handler must get the point packed in
  // wParam: 640 in the low word, 480 in the high word. The left counter stays at 1.
  SendMessageW(ikona->okno(), IkonaZasobnika::kKomunikat, MAKEWPARAM(640, 480),
               MAKELPARAM(WM_CONTEXTMENU, 1));
  ASSERT_TRUE(menu.has_value());
  EXPECT_EQ(menu->x, 640);
  EXPECT_EQ(menu->y, 480);
  EXPECT_EQ(lewy, 1);

  // A title longer than the balloon holds is cut, not refused.
  EXPECT_EQ(ikona->powiadom(std::string(80, 'T'), "Odpowiedź gotowa"), std::nullopt);
}

TEST(Wskaznik, MonitorWPunkcieIPozaEkranami) {
  const auto wskaznik = pozycja_wskaznika();
  ASSERT_TRUE(wskaznik.has_value());
  const auto monitor = monitor_w_punkcie(*wskaznik);
  ASSERT_TRUE(monitor.has_value());
  // GetSystemMetrics measures the primary monitor, so the pointer has to be on that one, or on one
  // of equal size, while the test runs.
  EXPECT_EQ(monitor->granice.szerokosc, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(monitor->granice.wysokosc, GetSystemMetrics(SM_CYSCREEN));
  // Not strictly less: a taskbar at the side or hidden takes nothing from the height.
  EXPECT_LE(monitor->obszar_roboczy.wysokosc, monitor->granice.wysokosc);
  // A point off all screens gives no monitor instead of the nearest one.
  EXPECT_FALSE(monitor_w_punkcie({-100000, -100000}).has_value());
}

}  // namespace
}  // namespace axo::platforma
