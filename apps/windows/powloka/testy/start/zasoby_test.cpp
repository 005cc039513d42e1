/*
 * Checks how a request path is resolved against an interface directory, how names map to MIME
 * types, how the content policy is built from a core address, and how a JSON block is put into a
 * document's head. The path cases run on a real directory tree with files placed outside the
 * served root, so a path that got out would find something to return. The remaining tests compare
 * strings and need no fixture.
 */
#include "lib/zasoby.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace axo {
namespace {

namespace fs = std::filesystem;

class Zasoby : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so it needs a writable buffer, and the unique
    // name keeps parallel runs apart.
    std::string wzor = (fs::temp_directory_path() / "axo-zasoby-XXXXXX").string();
    baza_ = mkdtemp(wzor.data());
    katalog_ = baza_ / "interfejs";
    fs::create_directories(katalog_ / "style");
    // A sibling whose name starts with the root's own name: comparing the paths as plain text
    // would take interfejs2 for something inside interfejs.
    fs::create_directories(baza_ / "interfejs2");
    std::ofstream(katalog_ / "index.html") << "<!doctype html>";
    std::ofstream(katalog_ / "style" / "baza.css") << "body{}";
    std::ofstream(katalog_ / "a b.js") << "";
    std::ofstream(baza_ / "tajne.txt") << "tajne";
    std::ofstream(baza_ / "interfejs2" / "obok.js") << "";
    // The link's own path lies inside the root and only its target is outside, so the refusal
    // depends on resolving links, not on the text of the path.
    fs::create_symlink(baza_ / "tajne.txt", katalog_ / "dowiazanie.txt");
  }
  void TearDown() override { fs::remove_all(baza_); }

  ZasobAplikacji::Wynik wynik(const std::string& sciezka) const {
    return rozwiaz_zasob(katalog_, sciezka).wynik;
  }

  fs::path baza_;
  fs::path katalog_;
};

TEST_F(Zasoby, RozwiazywanieSciezek) {
  using W = ZasobAplikacji::Wynik;
  struct Przypadek {
    const char* sciezka;
    W wynik;
  };
  // An empty path and "/" stand for index.html. A path that stays inside but names nothing, or
  // names a directory, is brak; one that is malformed or climbs is odmowa. "/style/../index.html"
  // would end inside the root and is still refused, while a "." segment is accepted. Percent
  // escapes count in decoded form: "%2e%2e" is refused like "..", and "%2F" after the first slash
  // like "//".
  const Przypadek przypadki[] = {
      {"", W::plik},
      {"/", W::plik},
      {"/index.html", W::plik},
      {"/style/baza.css", W::plik},
      {"/style/./baza.css", W::plik},
      {"/a%20b.js", W::plik},
      {"/brak.js", W::brak},
      {"/style", W::brak},
      {"/style/", W::brak},
      {"/../tajne.txt", W::odmowa},
      {"/style/../../tajne.txt", W::odmowa},
      {"/style/../index.html", W::odmowa},
      {"/%2e%2e/tajne.txt", W::odmowa},
      {"/%2E%2E%2Ftajne.txt", W::odmowa},
      {"/style/..%2f..%2ftajne.txt", W::odmowa},
      {"/..", W::odmowa},
      {"//etc/passwd", W::odmowa},
      {"/%2Fetc/passwd", W::odmowa},
      {"/..\\tajne.txt", W::odmowa},
      {"/index.html%00.js", W::odmowa},
      {"/%zz", W::odmowa},
      {"/%2", W::odmowa},
      {"/../interfejs2/obok.js", W::odmowa},
      {"/dowiazanie.txt", W::odmowa},
  };
  for (const auto& p : przypadki) {
    EXPECT_EQ(wynik(p.sciezka), p.wynik) << p.sciezka;
  }
  // The temporary directory may itself be reached through a link, so the expected path is made
  // canonical before comparing.
  EXPECT_EQ(rozwiaz_zasob(katalog_, "/").plik, fs::canonical(katalog_ / "index.html"));
  // A root that does not exist gives brak, neither an exception nor a refusal.
  EXPECT_EQ(rozwiaz_zasob(baza_ / "brak", "/index.html").wynik, W::brak);
}

// Only the last extension decides, without regard to case: "glowne.js.map" is typed by ".map", not
// ".js". A name with no extension falls back to the generic binary type.
TEST(TypMime, Rozszerzenia) {
  EXPECT_EQ(typ_mime("a/index.html"), "text/html");
  EXPECT_EQ(typ_mime("m.js"), "text/javascript");
  EXPECT_EQ(typ_mime("s.CSS"), "text/css");
  EXPECT_EQ(typ_mime("i.svg"), "image/svg+xml");
  EXPECT_EQ(typ_mime("f.woff2"), "font/woff2");
  EXPECT_EQ(typ_mime("p.png"), "image/png");
  EXPECT_EQ(typ_mime("d.json"), "application/json");
  EXPECT_EQ(typ_mime("glowne.js.map"), "application/json");
  EXPECT_EQ(typ_mime("bez"), "application/octet-stream");
  EXPECT_TRUE(czy_dokument("pomocnik.html"));
  EXPECT_FALSE(czy_dokument("most.js"));
}

// connect-src names the core twice, once for fetches and once for web sockets, and the socket
// scheme follows the address: https gives wss, http gives ws.
TEST(PolitykaTresci, PolaczeniaZBiezacymAdresemRdzenia) {
  EXPECT_EQ(
      polityka_tresci("https://rdzen.example:8443"),
      "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
      "img-src 'self' data:; font-src 'self' data:; connect-src 'self' axo: "
      "https://rdzen.example:8443 wss://rdzen.example:8443; base-uri 'none'; form-action 'self'");
  const std::string lokalny = polityka_tresci("http://127.0.0.1:8787");
  EXPECT_NE(lokalny.find("connect-src 'self' axo: http://127.0.0.1:8787 ws://127.0.0.1:8787;"),
            std::string::npos)
      << lokalny;
  // A hand-edited address is normalised before it goes into the policy.
  EXPECT_NE(polityka_tresci(" https://a.example/ ").find("axo: https://a.example wss://a.example;"),
            std::string::npos);
  // An address that could add directives is left out.
  for (const char* zly :
       {"https://a.example;script-src *", "https://a.example,x", "ftp://a.example",
        "https://a.example/'unsafe-eval'", "https://a'.example"}) {
    const std::string polityka = polityka_tresci(zly);
    // Matching on through "; base-uri" proves that nothing was appended after axo:, so the address
    // was dropped whole and not cut down to an acceptable part.
    EXPECT_NE(polityka.find("connect-src 'self' axo:; base-uri"), std::string::npos) << zly;
    EXPECT_EQ(polityka.find("unsafe-eval"), std::string::npos);
    EXPECT_EQ(polityka.find(" *"), std::string::npos);
  }
}

TEST(OdpowiedziWDokumencie, BlokDanychPrzedKoncemNaglowka) {
  const std::string blok_poczatek = R"(<script type="application/json" id="axo-odpowiedzi">)";
  struct Przypadek {
    std::string dokument;
    std::string odpowiedzi;
    std::string wynik;
  };
  const Przypadek przypadki[] = {
      {"<head><title>t</title></head><body></body>", R"({"a":1})",
       "<head><title>t</title>" + blok_poczatek + R"({"a":1}</script></head><body></body>)"},
      // No text of the answers can end the element or open another.
      {"<head></head>", R"({"a":"</script><script>x()</script>"})",
       "<head>" + blok_poczatek +
           R"({"a":"\u003c/script>\u003cscript>x()\u003c/script>"}</script></head>)"},
      // Only the first </head> counts: the rest of the document stays as it was.
      {"<head></head><p></head></p>", "{}",
       "<head>" + blok_poczatek + "{}</script></head><p></head></p>"},
      {"<!doctype html><p>bez nagłówka", R"({"a":1})", "<!doctype html><p>bez nagłówka"},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.dokument);
    EXPECT_EQ(z_odpowiedziami(p.dokument, p.odpowiedzi), p.wynik);
  }
}

}  // namespace
}  // namespace axo
