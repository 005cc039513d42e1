// The app scheme as a page meets it in the real shell: its own scripts run, inline script is
// blocked by the content security policy, the policy admits the configured core, requests that
// leave the interface directory are refused, and navigation away from the app is refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "proces.hpp"

namespace axo::testy {
namespace {

namespace fs = std::filesystem;

// ofstream does not create directories, so they are made first. The temporary stream closes at the
// end of the statement, so the text is written before the program starts.
void zapisz(const fs::path& plik, const std::string& tekst) {
  fs::create_directories(plik.parent_path());
  std::ofstream(plik, std::ios::binary) << tekst;
}

constexpr const char* kStrona = R"(<!doctype html>
<html lang="pl"><head><meta charset="utf-8"><title>próba</title>
<script src="/klasyczny.js"></script>
<script>window.wpisany = true;</script>
<script type="module" src="/strona.js"></script>
</head><body>Kelvra Axo</body></html>)";

// A blocked fetch rejects instead of giving a status, hence the catch. The encoded %2f keeps the
// URL parser from resolving the two dots before the request is made. The results are logged before
// the navigation is tried, and the timer then reports the address the page still has.
constexpr const char* kSkryptStrony = R"(import { wywolaj } from '/rdzen/most.js';
const status = async (adres) => {
  try {
    return (await fetch(adres)).status;
  } catch {
    return 'zablokowany';
  }
};
const polityka = (await fetch('/index.html')).headers.get('content-security-policy') ?? '';
const wyniki = [
  'klasyczny=' + (window.klasyczny === true),
  'wpisany=' + (window.wpisany === true),
  'brak=' + (await status('/nie-ma.js')),
  'ucieczka=' + (await status('/..%2ftajne.txt')),
  'obcy=' + (await status('https://obcy.invalid/')),
  'rdzen=' + polityka.includes("connect-src 'self' axo: http://127.0.0.1:9 ws://127.0.0.1:9;"),
  'typ=' + (await fetch('/klasyczny.js')).headers.get('content-type'),
];
await wywolaj('zapisz_w_dzienniku', { wiersz: 'strona ' + wyniki.join(' ') });
location.href = 'https://obcy.invalid/';
setTimeout(() => wywolaj('zapisz_w_dzienniku', { wiersz: 'nadal ' + location.href }), 300);
)";

TEST(StronaAplikacji, SchematPolitykaINawigacja) {
  Ekran ekran;
  if (!ekran.dostepny()) GTEST_SKIP() << "no X display (the test command provides one)";
  Srodowisko srodowisko;
  const fs::path interfejs = srodowisko.baza() / "interfejs";
  zapisz(interfejs / "index.html", kStrona);
  zapisz(interfejs / "klasyczny.js", "window.klasyczny = true;\n");
  zapisz(interfejs / "strona.js", kSkryptStrony);
  fs::create_directories(interfejs / "rdzen");
  fs::copy_file(fs::path(AXO_KATALOG_INTERFEJSU) / "rdzen" / "most.js",
                interfejs / "rdzen" / "most.js");
  // Lies beside the interface directory, so the path tried by the page leads to a file that
  // exists: the expected 403 is a refusal, not a missing file.
  zapisz(srodowisko.baza() / "tajne.txt", "tajne");
  zapisz(srodowisko.baza() / "config" / "pl.kelvra.axo.windows" / "ustawienia.json",
         "{\n  \"coreUrl\": \"http://127.0.0.1:9\"\n}");

  Proces proces(srodowisko, {}, {{"AXO_KATALOG_INTERFEJSU", interfejs.string()}});
  std::string dziennik;
  // The wait also succeeds when the process ends, and the searches below then fail with the log
  // shown. The line awaited is the last one the page writes, so the results line should already be
  // there.
  const bool gotowe = czekaj_az(
      [&] {
        dziennik = srodowisko.dziennik();
        return dziennik.find(" front: nadal ") != std::string::npos || !proces.dziala();
      },
      std::chrono::seconds(60));
  ASSERT_TRUE(gotowe) << dziennik << proces.wyjscie_bledow();
  EXPECT_NE(dziennik.find(" front: strona klasyczny=true wpisany=false brak=404 ucieczka=403 "
                          "obcy=zablokowany rdzen=true typ=text/javascript; charset=utf-8\n"),
            std::string::npos)
      << dziennik;
  EXPECT_NE(dziennik.find(" front: nadal axo://app/index.html\n"), std::string::npos) << dziennik;
}

}  // namespace
}  // namespace axo::testy
