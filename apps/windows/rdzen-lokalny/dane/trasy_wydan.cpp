// Release manifest and release files, served unsigned from <data directory>/releases/.

#include <sodium.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "narzedzia.hpp"
#include "trasy.hpp"
#include "wydania.hpp"

namespace axo::rdzen::dane {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Publishes the releases folder over two routes: one parses and returns the manifest latest.json,
// the other sends a single named file as raw bytes. Registering the routes first fills a missing
// folder with a demo set whose manifest lists the size and SHA-256 of each file. Requests read
// from disk each time, so files replaced in the folder are picked up without a restart. A
// requested name goes through the name check before it becomes a path.
constexpr std::uintmax_t kNajwiekszyPlik = 512ull * 1024 * 1024;

// Only the text after the last dot counts, and case matters: "a.tar.zip" is a zip, while "A.ZIP"
// or a name without a dot gets the generic binary type.
std::string typ_tresci(const std::string& nazwa) {
  const auto kropka = nazwa.rfind('.');
  const std::string rozszerzenie = kropka == std::string::npos ? "" : nazwa.substr(kropka + 1);
  if (rozszerzenie == "json") return "application/json";
  if (rozszerzenie == "apk") return "application/vnd.android.package-archive";
  if (rozszerzenie == "zip") return "application/zip";
  if (rozszerzenie == "txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

// Loads the whole file into memory. Binary mode keeps the bytes unchanged, so they still match the
// size and hash in the manifest.
std::string czytaj(const fs::path& plik) {
  std::ifstream wejscie(plik, std::ios::binary);
  if (!wejscie) throw BladApi(500, "E_INTERNAL", "Nie można odczytać pliku wydania.");
  return std::string(std::istreambuf_iterator<char>(wejscie), {});
}

// Replaces any earlier content. Binary mode matters here too: text mode on Windows would turn each
// "\n" into two bytes, and the file would no longer match the hash taken from tresc.
void zapisz(const fs::path& plik, const std::string& tresc) {
  std::ofstream wyjscie(plik, std::ios::binary | std::ios::trunc);
  wyjscie << tresc;
}

std::string sha256_hex(const std::string& tresc) {
  unsigned char skrot[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(skrot, reinterpret_cast<const unsigned char*>(tresc.data()), tresc.size());
  // Two hex digits per byte plus the terminating zero that sodium_bin2hex writes: 32 * 2 + 1 = 65.
  char hex[sizeof skrot * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, skrot, sizeof skrot);
  return hex;
}

// A first start gets a small published set so the applications screen has something to show.
// The files are plain text notes, named as such, not installers.
void przygotuj_wydania_demo(const fs::path& katalog) {
  std::error_code blad;
  // An existing folder is left alone even when empty, so published files are not overwritten.
  // Deleting the folder brings the demo set back at the next start.
  if (fs::exists(katalog, blad)) return;
  // Failure to create the folder does not stop the start; the manifest route then answers that
  // nothing has been published.
  if (!fs::create_directories(katalog, blad)) return;
  struct Wpis {
    const char* nazwa;
    const char* plik;
    const char* opis;
  };
  const Wpis wpisy[] = {
      {"Kelvra Axo dla Windows", "kelvra-axo-windows-0.4.2-demo.txt", nullptr},
      {"Kelvra Axo dla Androida", "kelvra-axo-android-0.4.2-demo.txt", nullptr},
      {"Rozszerzenie przeglądarki", "kelvra-axo-rozszerzenie-0.4.2-demo.txt",
       "Plik demonstracyjny lokalnego rdzenia w miejscu rozszerzenia przeglądarki."},
  };
  json pliki = json::array();
  for (const auto& wpis : wpisy) {
    const std::string tresc = std::string("Plik demonstracyjny lokalnego rdzenia Kelvra Axo.\n") +
                              "Wydanie: " + wpis.nazwa + " 0.4.2\n" +
                              "Prawdziwe pliki wydań umieszcza się w katalogu releases/ danych "
                              "rdzenia razem z plikiem latest.json.\n";
    zapisz(katalog / wpis.plik, tresc);
    // Size and hash come from the same string that was just written, so the entry describes that
    // exact content.
    json pozycja = {{"nazwa", wpis.nazwa},
                    {"plik", wpis.plik},
                    {"wersja", "0.4.2"},
                    {"rozmiar", tresc.size()},
                    {"sha256", sha256_hex(tresc)}};
    if (wpis.opis) pozycja["opis"] = wpis.opis;
    pliki.push_back(std::move(pozycja));
  }
  // The manifest is written last, after the files it names.
  zapisz(katalog / "latest.json", json{{"wersja", "0.4.2"}, {"pliki", std::move(pliki)}}.dump(2));
}

Odpowiedz plik_wydania(const fs::path& katalog, const std::string& nazwa) {
  // This check must come before the join below: a path's operator/ drops the left side when the
  // right side is absolute.
  if (!bezpieczna_nazwa_pliku(nazwa)) zly_wniosek("Nieprawidłowa nazwa pliku.");
  const auto sciezka = katalog / nazwa;
  std::error_code blad;
  // No links: only regular files that really lie in the releases folder are served.
  const auto stan = fs::symlink_status(sciezka, blad);
  if (blad || !fs::is_regular_file(stan)) nie_znaleziono("Nie ma takiego pliku.");
  const auto rozmiar = fs::file_size(sciezka, blad);
  // Files over 512 MiB are reported as missing. The limit matters because czytaj holds the whole
  // file in memory.
  if (blad || rozmiar > kNajwiekszyPlik) nie_znaleziono("Nie ma takiego pliku.");
  Odpowiedz wynik;
  wynik.surowa_tresc = czytaj(sciezka);
  wynik.typ_tresci = typ_tresci(nazwa);
  return wynik;
}

}  // namespace

bool bezpieczna_nazwa_pliku(const std::string& nazwa) {
  // The empty test must stay ahead of front(), which is undefined on an empty string.
  if (nazwa.empty() || nazwa.size() > 200 || nazwa.front() == '.') return false;
  // Explicit ranges keep the result independent of the locale. Bytes of non-ASCII UTF-8 letters
  // fall outside all of them, so such names are refused.
  for (const char znak : nazwa) {
    const bool dozwolony = (znak >= 'a' && znak <= 'z') || (znak >= 'A' && znak <= 'Z') ||
                           (znak >= '0' && znak <= '9') || znak == '.' || znak == '-' ||
                           znak == '_';
    if (!dozwolony) return false;
  }
  return true;
}

void trasy_wydan(std::vector<Trasa>& trasy, const std::filesystem::path& katalog_danych) {
  // The handlers copy this path, so they do not depend on the lifetime of katalog_danych.
  const auto katalog = katalog_danych / "releases";
  przygotuj_wydania_demo(katalog);

  trasy.push_back({"GET", "/releases/latest.json",
                   [katalog](const Zadanie&) {
                     std::error_code blad;
                     // With the error-code overload a failed lookup gives a status that is not a
                     // regular file, so it ends in the same not-found answer. A symbolic link
                     // counts as missing too.
                     if (!fs::is_regular_file(fs::symlink_status(katalog / "latest.json", blad))) {
                       nie_znaleziono("Nie opublikowano jeszcze żadnej wersji.");
                     }
                     // The last argument turns off parse exceptions; broken JSON comes back as a
                     // discarded value and is answered with a 500.
                     auto manifest = json::parse(czytaj(katalog / "latest.json"), nullptr, false);
                     if (manifest.is_discarded()) {
                       throw BladApi(500, "E_INTERNAL", "Lista wersji jest uszkodzona.");
                     }
                     return odpowiedz(std::move(manifest));
                   },
                   false, true});

  trasy.push_back({"GET", "/releases/{}",
                   [katalog](const Zadanie& z) { return plik_wydania(katalog, z.parametry.at(0)); },
                   false, true});
}

}  // namespace axo::rdzen::dane
