// Single instance: a second launch hands over its directory and arguments and ends with 0.

#include "platforma/jedna_instancja.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platforma/windows/argumenty.hpp"
#include "pomocnicy.hpp"

namespace axo::platforma {
namespace {

// The second launch: exit code 0 after a handover, 1 when it became the first instance, 2 when
// the running instance could not be reached.
const bool kRola = [] {
  testy::role()["druga-instancja"] = [](int, char**) {
    // What follows "--pomocnik druga-instancja", read as the product reads its arguments.
    auto argumenty = argumenty_procesu();
    argumenty.erase(argumenty.begin(), argumenty.begin() + 2);
    JednaInstancja::Wynik wynik{};
    const auto instancja = JednaInstancja::sprawdz(argumenty, wynik);
    return wynik == JednaInstancja::Wynik::przekazano ? 0
           : wynik == JednaInstancja::Wynik::pierwsza ? 1
                                                      : 2;
  };
  return true;
}();

TEST(JednaInstancja, DrugieUruchomieniePrzekazujeArgumentyPierwszej) {
  JednaInstancja::Wynik wynik{};
  const auto instancja = JednaInstancja::sprawdz({}, wynik);
  ASSERT_EQ(wynik, JednaInstancja::Wynik::pierwsza);
  ASSERT_TRUE(instancja);

  std::mutex blokada;
  std::condition_variable sygnal;
  std::vector<Przekazanie> odebrane;
  instancja->nasluchuj([&](const Przekazanie& p) {
    std::lock_guard l(blokada);
    odebrane.push_back(p);
    sygnal.notify_all();
  });

  testy::Pomocnik druga({L"druga-instancja", L"--ukryty", L"zażółć gęślą"});
  EXPECT_EQ(druga.czekaj(30000), 0);
  std::unique_lock l(blokada);
  ASSERT_TRUE(sygnal.wait_for(l, std::chrono::seconds(10), [&] { return !odebrane.empty(); }));
  ASSERT_EQ(odebrane.size(), 1u);
  EXPECT_EQ(odebrane[0].argumenty, (std::vector<std::string>{"--ukryty", "zażółć gęślą"}));
  EXPECT_FALSE(odebrane[0].katalog_roboczy.empty());
}

}  // namespace
}  // namespace axo::platforma
