/*
 * Checks the core address setting from input to disk: validating and normalising a typed address,
 * reading the settings file, writing it, and the call that joins these steps on the shared state.
 * Reading falls back to the built-in address when the file is unusable, whereas setting an address
 * reports failures as BladPolecenia. Tests that touch the disk work in their own temporary
 * directory and compare file contents byte for byte.
 */
#include "lib/ustawienia.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "lib/blad_polecenia.hpp"
#include "lib/stan.hpp"
#include "testy/wspolne/katalog_tymczasowy.hpp"

namespace axo {
namespace {

namespace fs = std::filesystem;

// The two messages mark two stages: the first is for input without a usable scheme prefix, the
// second for input that has the prefix but carries more than a host and port.
constexpr const char* kPrzedrostek = "Adres rdzenia musi zaczynać się od http:// lub https://";
constexpr const char* kPostac = "Adres rdzenia ma mieć postać http(s)://host[:port] bez ścieżki";

using testy::KatalogTymczasowy;

void zapisz_plik(const fs::path& plik, const std::string& tekst) {
  fs::create_directories(plik.parent_path());
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // caller reads it back. Binary mode keeps line ends as given.
  std::ofstream(plik, std::ios::binary) << tekst;
}

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// the same here.
std::string odczytaj_plik(const fs::path& plik) {
  std::ifstream wejscie(plik, std::ios::binary);
  return {std::istreambuf_iterator<char>(wejscie), std::istreambuf_iterator<char>()};
}

// Exactly one of wynik and blad is set in each row, and a null wynik selects the error branch of
// the loop.
struct PrzypadekAdresu {
  const char* wejscie;
  const char* wynik;  // null when an error is expected
  const char* blad;
};

TEST(SprawdzAdresRdzenia, TabelaAdresow) {
  const PrzypadekAdresu przypadki[] = {
      {"  https://rdzen.example:8443///  ", "https://rdzen.example:8443", nullptr},
      {"http://127.0.0.1:8787", "http://127.0.0.1:8787", nullptr},
      {"\u00A0\u3000https://rdzen.example\u2028\t\n", "https://rdzen.example", nullptr},
      {"https://rdzen.example?x=1#y", "https://rdzen.example?x=1#y", nullptr},
      {"https://[::1]:9000/", "https://[::1]:9000", nullptr},
      {"HTTPS://rdzen.example", nullptr, kPrzedrostek},
      {"Http://rdzen.example", nullptr, kPrzedrostek},
      {"ftp://rdzen.example", nullptr, kPrzedrostek},
      {"wss://rdzen.example", nullptr, kPrzedrostek},
      {"rdzen.example", nullptr, kPrzedrostek},
      {"https:/rdzen.example", nullptr, kPrzedrostek},
      {"https://", nullptr, kPrzedrostek},
      {"http://", nullptr, kPrzedrostek},
      {"", nullptr, kPrzedrostek},
      {" \u2003 ", nullptr, kPrzedrostek},
      {"////", nullptr, kPrzedrostek},
      {"https:///", nullptr, kPrzedrostek},
      {"https://uzytkownik@rdzen.example", nullptr, kPostac},
      {"https://rdzen.example/api", nullptr, kPostac},
      {"https://rdzen.example/api/", nullptr, kPostac},
      {"https://rdzen example", nullptr, kPostac},
      {"https://rdzen\u00A0example", nullptr, kPostac},
      {"https://rdzen\u205Fexample", nullptr, kPostac},
      {"https://rdzen.example\x0B:1", nullptr, kPostac},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.wejscie);
    if (p.wynik != nullptr) {
      EXPECT_EQ(sprawdz_adres_rdzenia(p.wejscie), p.wynik);
    } else {
      // The message matters as well as the type, so the exception is caught by hand. An exception
      // of another type would leave the test body and be reported by the framework as a failure.
      try {
        const std::string wynik = sprawdz_adres_rdzenia(p.wejscie);
        ADD_FAILURE() << "accepted as " << wynik;
      } catch (const BladPolecenia& blad) {
        EXPECT_STREQ(blad.what(), p.blad);
      }
    }
  }
}

// The label is used for tracing because the text itself may be empty or not valid UTF-8.
struct PrzypadekPliku {
  const char* opis;
  std::string tekst;
  std::string adres;  // expected; empty = the built-in default
};

TEST(WczytajUstawienia, TabelaPlikow) {
  const std::string domyslny = domyslny_adres_rdzenia();
  // The fallback rows compare against this value, so it must be a real address for them to mean
  // anything.
  ASSERT_TRUE(domyslny.starts_with("https://"));
  // Reading takes the stored text as it is, without the trimming done for typed input. Only a
  // coreUrl member of the top-level object counts; nested ones are ignored. A repeated coreUrl, a
  // comment, a trailing comma or text after the object discards the whole file, even where a
  // usable address could be picked out.
  const PrzypadekPliku przypadki[] = {
      {"as written", "{\n  \"coreUrl\": \"http://127.0.0.1:9\"\n}", "http://127.0.0.1:9"},
      {"trailing slash and spaces kept", "{\"coreUrl\":\" https://a.example/ \"}",
       " https://a.example/ "},
      {"whitespace after the object", "{\"coreUrl\":\"https://a.example\"}  \n\t",
       "https://a.example"},
      {"other members of any type",
       "{\"a\":null,\"b\":[1,{\"coreUrl\":5}],\"coreUrl\":\"https://a.example\",\"c\":{\"coreUrl\":"
       "\"x\"},\"d\":true,\"e\":1.5}",
       "https://a.example"},
      {"escapes decoded", "{\"coreUrl\":\"https://a\\u002eexample\"}", "https://a.example"},
      {"empty file", "", ""},
      {"not UTF-8", "{\"coreUrl\":\"https://a\xff.example\"}", ""},
      {"null", "{\"coreUrl\":null}", ""},
      {"number", "{\"coreUrl\":5}", ""},
      {"duplicate", "{\"coreUrl\":\"https://a.example\",\"coreUrl\":\"https://b.example\"}", ""},
      {"text after the object", "{\"coreUrl\":\"https://a.example\"} x", ""},
      {"second object", "{\"coreUrl\":\"https://a.example\"}{}", ""},
      {"syntax error", "{\"coreUrl\":\"https://a.example\",}", ""},
      {"comment", "{/* c */\"coreUrl\":\"https://a.example\"}", ""},
      {"no coreUrl", "{\"inne\":\"https://a.example\"}", ""},
      {"top level array", "[\"https://a.example\"]", ""},
      {"top level string", "\"https://a.example\"", ""},
  };
  KatalogTymczasowy katalog{"axo-ustawienia"};
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.opis);
    const fs::path plik = katalog.sciezka() / "ustawienia.json";
    zapisz_plik(plik, p.tekst);
    EXPECT_EQ(wczytaj_ustawienia(plik).coreUrl, p.adres.empty() ? domyslny : p.adres);
    // Catches a reader that would save the default or a tidied address over the user's file.
    EXPECT_EQ(odczytaj_plik(plik), p.tekst) << "reading must never rewrite the file";
  }
  // A missing file and a path that is a directory both give the default instead of an exception.
  EXPECT_EQ(wczytaj_ustawienia(katalog.sciezka() / "brak.json").coreUrl, domyslny);
  EXPECT_EQ(wczytaj_ustawienia(katalog.sciezka()).coreUrl, domyslny) << "a directory";
}

// The expected bytes fix a two-space indent and no newline at the end. The directories a and b do
// not exist beforehand, so saving has to create the whole chain.
TEST(ZapiszUstawienia, DokladnyFormatITworzenieKatalogow) {
  KatalogTymczasowy katalog{"axo-ustawienia"};
  const fs::path plik = katalog.sciezka() / "a" / "b" / "ustawienia.json";
  ASSERT_EQ(zapisz_ustawienia(plik, {"https://rdzen.example:8443"}), std::nullopt);
  EXPECT_EQ(odczytaj_plik(plik), "{\n  \"coreUrl\": \"https://rdzen.example:8443\"\n}");

  // Replacing keeps the format, escapes JSON specials and leaves no temporary file behind.
  ASSERT_EQ(zapisz_ustawienia(plik, {"http://x\"\\ł"}), std::nullopt);
  // Only the quote and the backslash are escaped; the non-ASCII letter stays as raw UTF-8.
  EXPECT_EQ(odczytaj_plik(plik), "{\n  \"coreUrl\": \"http://x\\\"\\\\ł\"\n}");
  EXPECT_EQ(wczytaj_ustawienia(plik).coreUrl, "http://x\"\\ł");
  // Counts the directory's entries: one means just the settings file itself.
  EXPECT_EQ(std::distance(fs::directory_iterator(plik.parent_path()), fs::directory_iterator()), 1);
}

// Gives a state that already holds an address in memory while the file at its path is left
// untouched, so a later change on disk comes from the call under test.
std::shared_ptr<Stan> stan_z_plikiem(const fs::path& plik, const std::string& adres) {
  auto stan = std::make_shared<Stan>();
  stan->sciezka_ustawien = plik;
  stan->ustawienia.wartosc.coreUrl = adres;
  return stan;
}

TEST(UstawAdresRdzenia, TenSamAdresNieDotykaPliku) {
  KatalogTymczasowy katalog{"axo-ustawienia"};
  const fs::path plik = katalog.sciezka() / "brak" / "ustawienia.json";
  auto stan = stan_z_plikiem(plik, "https://rdzen.example");
  // The comparison is made after normalising, so extra spaces and slashes do not count as a
  // change. A write would have created the parent directory, and its absence shows that none was
  // attempted.
  EXPECT_EQ(ustaw_adres_rdzenia(*stan, "  https://rdzen.example//"), "https://rdzen.example");
  EXPECT_FALSE(fs::exists(plik.parent_path()));

  // A different address is normalised once, and the same form is returned, kept in memory and
  // written to the file.
  EXPECT_EQ(ustaw_adres_rdzenia(*stan, "http://127.0.0.1:8787/"), "http://127.0.0.1:8787");
  EXPECT_EQ(stan->ustawienia.wartosc.coreUrl, "http://127.0.0.1:8787");
  EXPECT_EQ(odczytaj_plik(plik), "{\n  \"coreUrl\": \"http://127.0.0.1:8787\"\n}");
}

// Validation comes before both the memory update and the write, so a refused address leaves
// neither trace.
TEST(UstawAdresRdzenia, ZlyAdresNicNieZmienia) {
  KatalogTymczasowy katalog{"axo-ustawienia"};
  const fs::path plik = katalog.sciezka() / "ustawienia.json";
  auto stan = stan_z_plikiem(plik, "https://rdzen.example");
  EXPECT_THROW(ustaw_adres_rdzenia(*stan, "https://rdzen.example/sciezka"), BladPolecenia);
  EXPECT_EQ(stan->ustawienia.wartosc.coreUrl, "https://rdzen.example");
  EXPECT_FALSE(fs::exists(plik));
}

// Saving can fail at two stages, creating the directory or writing the file, and the message
// prefix tells which. In both cases the new address is already in memory when the exception
// arrives.
TEST(UstawAdresRdzenia, BledyZapisuZPrzedrostkami) {
  KatalogTymczasowy katalog{"axo-ustawienia"};
  // The parent "directory" is a regular file: creating the directory fails.
  zapisz_plik(katalog.sciezka() / "plik", "x");
  auto stan = stan_z_plikiem(katalog.sciezka() / "plik" / "ustawienia.json", "https://a.example");
  try {
    ustaw_adres_rdzenia(*stan, "https://b.example");
    ADD_FAILURE() << "write into a file's path succeeded";
  } catch (const BladPolecenia& blad) {
    EXPECT_TRUE(std::string(blad.what()).starts_with("katalog ustawień: ")) << blad.what();
    // Longer than the bare prefix means that a reason follows it.
    EXPECT_GT(std::string(blad.what()).size(), std::string("katalog ustawień: ").size());
  }
  EXPECT_EQ(stan->ustawienia.wartosc.coreUrl, "https://b.example")
      << "memory keeps the new address";

  // The settings path is a directory: writing the file fails and nothing is left behind.
  const fs::path jako_katalog = katalog.sciezka() / "k" / "ustawienia.json";
  // The parent exists this time, so the directory stage succeeds and the failure belongs to the
  // write.
  fs::create_directories(jako_katalog);
  stan = stan_z_plikiem(jako_katalog, "https://a.example");
  try {
    ustaw_adres_rdzenia(*stan, "https://c.example");
    ADD_FAILURE() << "write over a directory succeeded";
  } catch (const BladPolecenia& blad) {
    EXPECT_TRUE(std::string(blad.what()).starts_with("zapis ustawień: ")) << blad.what();
  }
  EXPECT_EQ(stan->ustawienia.wartosc.coreUrl, "https://c.example");
  // The one entry is the directory standing at the settings path; a leftover temporary file would
  // make it two.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(jako_katalog.parent_path()), fs::directory_iterator()),
      1);
}

}  // namespace
}  // namespace axo
