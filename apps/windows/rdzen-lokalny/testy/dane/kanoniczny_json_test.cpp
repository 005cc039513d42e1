/*
 * Pins down the exact text that signatures are computed over. Each table row is parsed, serialized
 * again by kanoniczny_json and compared with the expected string, while the second test calls the
 * number formatter directly for values that JSON text cannot carry.
 */
#include <gtest/gtest.h>

#include "dane/kanoniczny_json.hpp"

namespace axo::rdzen {
namespace {

TEST(KanonicznyJson, TekstyJakPodpisujeUrzadzenie) {
  struct Przypadek {
    const char* wejscie;
    const char* oczekiwany;
  };
  // Members are sorted at every depth but arrays keep their order, so "B" (0x42) comes before "a"
  // (0x61). Numbers follow JavaScript notation: 1e20 is written out in full while 1e21 gets an
  // exponent, 0.000001 stays decimal while 1e-7 does not, and -0.0 loses its sign.
  const Przypadek przypadki[] = {
      {R"({"b": 1, "a": [true, null]})", R"({"a":[true,null],"b":1})"},
      {R"({"a": 1, "B": 2})", R"({"B":2,"a":1})"},
      {R"({"z": {"y": null, "x": "1"}, "a": []})", R"({"a":[],"z":{"x":"1","y":null}})"},
      // UTF-16 order puts a surrogate pair (U+1F600) before U+FF5E; UTF-8 byte order would not.
      {R"({"～": 1, "😀": 2, "é": 3})", R"({"é":3,"😀":2,"～":1})"},
      {R"(["zażółć", "a\"b\\c", "\n\t\r\b\f", "\u0001\u001f", "/"])",
       R"(["zażółć","a\"b\\c","\n\t\r\b\f","\u0001\u001f","/"])"},
      {"[1.0, 0.5, -0.0, 100, -12.25]", "[1,0.5,0,100,-12.25]"},
      {"[1e21, 1e20, 1e-7, 0.000001, 1.5e300, 123e-20]",
       "[1e+21,100000000000000000000,1e-7,0.000001,1.5e+300,1.23e-18]"},
      {"[0.1, 0.30000000000000004, 5e-324]", "[0.1,0.30000000000000004,5e-324]"},
      // Large integers become doubles first, as on the signing side.
      {"[9007199254740993, 18446744073709551615]", "[9007199254740992,18446744073709552000]"},
      {R"({"secret": {"port": 22, "password": "  hasło  "}, "name": "x", "kind": "k"})",
       R"({"kind":"k","name":"x","secret":{"password":"  hasło  ","port":22}})"},
  };
  for (const auto& p : przypadki) {
    EXPECT_EQ(kanoniczny_json(nlohmann::json::parse(p.wejscie)), p.oczekiwany) << p.wejscie;
  }
}

TEST(KanonicznyJson, LiczbyNieskonczoneJakoNull) {
  // JSON has no form for infinity or NaN, so they are passed in as doubles.
  EXPECT_EQ(liczba_jak_w_przegladarce(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(liczba_jak_w_przegladarce(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(liczba_jak_w_przegladarce(-1e-7), "-1e-7");
}

}  // namespace
}  // namespace axo::rdzen
