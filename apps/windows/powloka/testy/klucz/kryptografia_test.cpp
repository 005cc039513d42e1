// Ed25519 against the RFC 8032 test vectors, strict Base64, the record text and the clock.

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "klucz/czas.hpp"
#include "klucz/kryptografia.hpp"
#include "klucz/teksty_protokolu.hpp"
#include "klucz/zapis.hpp"

namespace axo {
namespace {

std::vector<std::uint8_t> z_hex(const std::string& hex) {
  // An empty vector's data() may be null, which sodium_hex2bin must not be given.
  if (hex.empty()) return {};
  std::vector<std::uint8_t> bajty(hex.size() / 2);
  size_t dlugosc = 0;
  EXPECT_EQ(sodium_hex2bin(bajty.data(), bajty.size(), hex.data(), hex.size(), nullptr, &dlugosc,
                           nullptr),
            0);
  bajty.resize(dlugosc);
  return bajty;
}

// sodium_bin2hex also writes a closing NUL, hence the extra character that pop_back removes: 32
// bytes need a buffer of 65 and give 64 digits.
std::string na_hex(std::span<const std::uint8_t> bajty) {
  std::string hex(bajty.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bajty.data(), bajty.size());
  hex.pop_back();
  return hex;
}

// All fields are hex: 64 digits for the seed, 64 for the public key and 128 for the signature. The
// message may be empty.
struct Wektor {
  const char* ziarno;
  const char* publiczny;
  const char* wiadomosc;
  const char* podpis;
};

// RFC 8032, section 7.1, tests 1 to 3.
const Wektor kWektory[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b"
     "46bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11"
     "d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc"
     "6594a7c15e9716ed28dc027beceea1ec40a"},
};

// Ed25519 signatures are deterministic, so the same seed and message must give exactly the
// published bytes.
TEST(Ed25519, ZgodnyZWektoramiRfc8032) {
  for (const auto& w : kWektory) {
    SCOPED_TRACE(w.ziarno);
    const auto ziarno = z_hex(w.ziarno);
    const KluczUrzadzenia klucz(ziarno);
    EXPECT_EQ(na_hex(klucz.publiczny()), w.publiczny);
    const auto wiadomosc = z_hex(w.wiadomosc);
    // For the empty message data() may be null with length 0, and podpisz has to accept that.
    const auto podpis =
        klucz.podpisz({reinterpret_cast<const char*>(wiadomosc.data()), wiadomosc.size()});
    EXPECT_EQ(na_hex(podpis), w.podpis);
    // Padded Base64 writes 4 characters for each started group of 3 bytes: a 64-byte signature
    // takes 22 groups, so 88 characters, and a 32-byte key takes 11 groups, so 44.
    EXPECT_EQ(base64(podpis).size(), 88u);
    EXPECT_EQ(klucz.publiczny_base64().size(), 44u);
  }
}

TEST(Base64, DekodowanieScisle) {
  struct Przypadek {
    const char* tekst;
    // nullopt means the text must be refused; an empty string means it is valid and decodes to no
    // bytes.
    std::optional<std::string> bajty;
  };
  // A lenient decoder would read both "TQ==" and "TR==" as "M": Q is 010000 and R is 010001, and
  // only the top two bits belong to the byte. Refusing the second leaves one accepted spelling for
  // each value.
  const Przypadek przypadki[] = {
      {"", std::string()},        {"TWE=", std::string("Ma")}, {"TWFt", std::string("Mam")},
      {"TQ==", std::string("M")}, {"TQ", std::nullopt},  // padding missing
      {"TQ=", std::nullopt},                             // padding incomplete
      {"TR==", std::nullopt},                            // non-zero trailing bits
      {"TWE=TWE=", std::nullopt},                        // data after padding
      {"TW E", std::nullopt},                            // white space
      {"TW-_", std::nullopt},                            // URL-safe alphabet
      {"TWFt\n", std::nullopt},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.tekst);
    const auto wynik = base64_dekoduj(p.tekst);
    // An assertion, because the comparison below dereferences p.bajty whenever wynik has a value.
    ASSERT_EQ(wynik.has_value(), p.bajty.has_value());
    if (wynik) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(wynik->data()), wynik->size()), *p.bajty);
    }
  }
  // These 24 bits split into the six-bit values 62, 63, 62, 63, the two places where the standard
  // and URL-safe alphabets differ.
  const std::vector<std::uint8_t> bajty = {0xfb, 0xff, 0xbf};
  EXPECT_EQ(base64(bajty), "+/+/");
  EXPECT_EQ(base64_url(bajty), "-_-_");
  // The URL-safe form carries no padding: one byte gives two characters, not four.
  EXPECT_EQ(base64_url(std::vector<std::uint8_t>{0xfb}), "-w");
}

TEST(TekstyProtokolu, NonceISkrotPustegoCiala) {
  const std::string nonce = nowy_nonce();
  ASSERT_EQ(nonce.size(), 32u);
  EXPECT_EQ(
      nonce.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
      std::string::npos);
  EXPECT_NE(nonce, nowy_nonce());
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // The fields are joined by single line feeds with none after the last one. Both sides of a
  // signature need the same bytes, so order and separators are fixed.
  EXPECT_EQ(tekst_zadania("GET", "/api/x?a=1", "h", 17, "n", "d"),
            "KELVRA-AXO-V1\nGET\n/api/x?a=1\nh\n17\nn\nd");
  // An empty field still keeps its line, so the fields after it do not move.
  EXPECT_EQ(tekst_wyzwania("", "d"), "KELVRA-AXO-WS-V1\n\nd");
}

// Unknown members are allowed, but a repeated name is refused at any depth, even inside an unknown
// member. klucz must be present and a string; deviceId and nazwa may be null, while utworzono may
// not. Nothing but the one object may stand in the text.
TEST(Zapis, OdczytScisly) {
  const std::string k = "\"klucz\":\"QUJD\"";
  struct Przypadek {
    std::string tekst;
    bool czytelny;
  };
  const Przypadek przypadki[] = {
      {"{" + k + "}", true},
      {"{\"utworzono\":\"2026-03-01T08:05:09Z\",\"poziom\":\"full\"," + k + "}", true},
      {"{" + k + ",\"nieznany\":{\"a\":[1,2]},\"deviceId\":null}", true},
      {"{" + k + "," + k + "}", false},
      {"{" + k + ",\"nazwa\":\"a\",\"nazwa\":\"b\"}", false},
      {"{" + k + ",\"nieznany\":{\"a\":1,\"a\":2}}", false},
      {"{}", false},
      {"{\"klucz\":null}", false},
      {"{\"klucz\":5}", false},
      {"{" + k + ",\"deviceId\":7}", false},
      {"{" + k + ",\"nazwa\":[]}", false},
      {"{" + k + ",\"poziom\":true}", false},
      {"{" + k + ",\"utworzono\":null}", false},
      {"[" + k + "]", false},
      {"\"QUJD\"", false},
      {"{" + k + "", false},
      {"{" + k + "} x", false},
      {"", false},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.tekst);
    EXPECT_EQ(zapis_z_tekstu(p.tekst).has_value(), p.czytelny);
  }

  // The members come in another order than zapis_na_tekst writes them, since reading must not
  // depend on order.
  const auto zapis =
      zapis_z_tekstu("{\"utworzono\":\"2026-03-01T08:05:09Z\",\"poziom\":\"full\",\"nazwa\":null," +
                     k + ",\"deviceId\":\"abc-1\"}");
  ASSERT_TRUE(zapis);
  EXPECT_EQ(zapis->klucz, "QUJD");
  EXPECT_EQ(zapis->deviceId, "abc-1");
  EXPECT_EQ(zapis->nazwa, std::nullopt);
  EXPECT_EQ(zapis->poziom, "full");
  EXPECT_EQ(zapis->utworzono, "2026-03-01T08:05:09Z");
  // A record without utworzono is still readable and yields an empty string.
  EXPECT_EQ(zapis_z_tekstu("{" + k + "}")->utworzono, "");
}

// The record reader has its own JSON grammar; nlohmann's checker is the reference for which
// values an unknown member may hold.
TEST(Zapis, GramatykaJsonJakWzorcowa) {
  // Each text is pasted unquoted as the value of "x", so strings carry their own quotes and the
  // last, empty one produces a member with no value.
  const std::string wartosci[] = {
      "0",
      "-0",
      "01",
      "1.",
      ".5",
      "-",
      "1e",
      "1e+",
      "1E-7",
      "-12.5e10",
      "+1",
      "0x10",
      "1.5.2",
      "true",
      "tru",
      "false",
      "nul",
      "null",
      "\"\"",
      "\"a\\u00e9\"",
      "\"\\u00\"",
      "\"\\ud800\"",
      "\"\\udc00\"",
      "\"\\ud83d\\ude00\"",
      "\"\\ud83d\\u0041\"",
      "\"\\x\"",
      "\"\\/\\b\\f\\n\\r\\t\"",
      "\"a\tb\"",
      "\"a\x7f\"",
      "[]",
      "[1,]",
      "[,1]",
      "[1 2]",
      "{}",
      "{\"a\":}",
      "{\"a\" 1}",
      "{\"a\":1,}",
      "{1:2}",
      "[[[{\"b\":[null]}]]]",
      " \t\r\n1 ",
      "\"\xc5\xbc\"",
      "'a'",
      "",
  };
  for (const std::string& w : wartosci) {
    const std::string tekst = "{\"klucz\":\"QUJD\",\"x\":" + w + "}";
    SCOPED_TRACE(tekst);
    // The two readers differ on purpose about repeated names: nlohmann accepts them and
    // zapis_z_tekstu does not. A value with a duplicate member therefore cannot join this list.
    EXPECT_EQ(zapis_z_tekstu(tekst).has_value(), nlohmann::json::accept(tekst));
  }
  EXPECT_EQ(zapis_z_tekstu("{\"klucz\":\"Q\\u0055J\\/D\"}")->klucz, "QUJ/D");
  // The two surrogate escapes must merge into one character of four UTF-8 bytes, not two sequences
  // of three.
  EXPECT_EQ(zapis_z_tekstu("{\"klucz\":\"k\",\"nazwa\":\"\\ud83d\\ude00\\u017c\"}")->nazwa,
            "\xf0\x9f\x98\x80\xc5\xbc");
  // Builds n nested arrays. The tests require that 60 levels are read and 100000 refused, leaving
  // the exact limit open.
  const auto zagniezdzone = [](int n) {
    return "{\"klucz\":\"k\",\"x\":" + std::string(n, '[') + std::string(n, ']') + "}";
  };
  EXPECT_TRUE(zapis_z_tekstu(zagniezdzone(60)));
  EXPECT_FALSE(zapis_z_tekstu(zagniezdzone(100000))) << "deep nesting is refused, not a crash";
  // The byte 0xff cannot occur in UTF-8; the record is refused rather than repaired with U+FFFD.
  EXPECT_FALSE(zapis_z_tekstu("{\"klucz\":\"\xff\"}"));
}

TEST(Zapis, ZapisZwartyWUstalonejKolejnosci) {
  Zapis zapis;
  zapis.klucz = "QUJD";
  zapis.nazwa = "Laptop \"Ewy\"\nżółw\x01";
  zapis.poziom = "browser";
  zapis.utworzono = "2026-03-01T08:05:09Z";
  const auto tekst = zapis_na_tekst(zapis);
  // The unset deviceId is written as null, not left out, and reads back as nullopt below.
  EXPECT_EQ(tekst.tekst(),
            "{\"klucz\":\"QUJD\",\"deviceId\":null,\"nazwa\":\"Laptop \\\"Ewy\\\"\\nżółw\\u0001\","
            "\"poziom\":\"browser\",\"utworzono\":\"2026-03-01T08:05:09Z\"}");
  const auto wczytany = zapis_z_tekstu(tekst.widok());
  ASSERT_TRUE(wczytany);
  EXPECT_EQ(wczytany->nazwa, zapis.nazwa);
  EXPECT_EQ(wczytany->deviceId, std::nullopt);
}

TEST(Czas, ZnacznikNasyconyIFormatUtc) {
  EXPECT_EQ(znacznik_czasu(1000, 30), 1030);
  // 1000 - 86400 is negative and is raised to 0.
  EXPECT_EQ(znacznik_czasu(1000, -86400), 0);
  // The negative first argument is raised to 0 before the addition, so the result is 10 and not 5.
  EXPECT_EQ(znacznik_czasu(-5, 10), 10);
  // The sum stops at the largest value, as signed overflow would be undefined behaviour.
  EXPECT_EQ(znacznik_czasu(INT64_MAX, 10), INT64_MAX);
  EXPECT_EQ(czas_utc_tekst(0), "1970-01-01T00:00:00Z");
  // 1772352309 is 20513 whole days and 29109 seconds, which is 08:05:09; the single digits check
  // the zero padding.
  EXPECT_EQ(czas_utc_tekst(1772352309), "2026-03-01T08:05:09Z");
}

}  // namespace
}  // namespace axo
