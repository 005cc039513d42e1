// rdzen-lokalny: the local core server and its administration commands.

#include <sys/stat.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "baza.hpp"
#include "obsluga.hpp"
#include "serwer/administracja.hpp"
#include "serwer/narzedzia.hpp"
#include "serwer/serwer.hpp"
#include "serwer/urzadzenia.hpp"

namespace {

using namespace axo::rdzen;

// Turns the command line into either a running server or one administration command. main parses
// the arguments once and passes them to the function for the command, which checks its own
// positional arguments and returns the exit code. The administration commands call a server
// through the data directory, so they must be given the same directory as the server. Usage
// mistakes travel as BladUzycia and end with code 2 and the usage text, while other standard
// exceptions end with code 1.
constexpr const char* kUzycie =
    "Użycie:\n"
    "  rdzen-lokalny serwuj [--adres 127.0.0.1] [--port 8787] [--dane KATALOG]\n"
    "                       [--puls SEKUNDY] [--maks-polaczen N] [--odstep-fragmentow MS]\n"
    "                       [--bufor-zdarzen N]\n"
    "  rdzen-lokalny paruj [--poziom full|browser] [--dane KATALOG]\n"
    "  rdzen-lokalny odwolaj ID_URZADZENIA [--dane KATALOG]\n"
    "  rdzen-lokalny zdarzenie JSON [--dane KATALOG]\n"
    "  rdzen-lokalny zerwij [--dane KATALOG]\n"
    "  rdzen-lokalny kanal wlacz|wylacz [--dane KATALOG]\n"
    "  rdzen-lokalny nastepna-odpowiedz complete|interrupted|failed [--dane KATALOG]\n"
    "Domyślny katalog danych: $XDG_DATA_HOME/kelvra-axo-rdzen (~/.local/share/kelvra-axo-rdzen).\n";

// The keys of opcje keep their leading dashes, so lookups use "--port" and not "port".
struct Argumenty {
  std::string polecenie;
  std::vector<std::string> pozycyjne;
  std::map<std::string, std::string> opcje;
};

// A separate type lets main tell a mistyped command from a failure while running it.
class BladUzycia : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Options may stand before, between or after the other words. The first word that is not an option
// is the command, and later ones are its positional arguments.
Argumenty rozbierz(int argc, char** argv) {
  // Every option here takes a value. The list is shared by all commands, so a known option that a
  // command does not read is accepted without effect.
  static const std::vector<std::string> znane = {"--adres",
                                                 "--port",
                                                 "--dane",
                                                 "--poziom",
                                                 "--puls",
                                                 "--maks-polaczen",
                                                 "--odstep-fragmentow",
                                                 "--bufor-zdarzen"};
  Argumenty a;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--")) {
      std::string nazwa = arg;
      std::string wartosc;
      // Splits at the first '=', so "--dane=/a=b" gives the value "/a=b".
      if (const auto rownosc = arg.find('='); rownosc != std::string::npos) {
        nazwa = arg.substr(0, rownosc);
        wartosc = arg.substr(rownosc + 1);
      } else {
        if (i + 1 >= argc) throw BladUzycia("brak wartości opcji " + arg);
        // Advancing i consumes the value, so the loop does not see it again as a command or
        // positional argument. It is taken as it stands, even when it starts with dashes.
        wartosc = argv[++i];
      }
      if (std::find(znane.begin(), znane.end(), nazwa) == znane.end()) {
        throw BladUzycia("nieznana opcja " + nazwa);
      }
      // When an option is repeated, the last value wins.
      a.opcje[nazwa] = wartosc;
    } else if (a.polecenie.empty()) {
      a.polecenie = arg;
    } else {
      a.pozycyjne.push_back(arg);
    }
  }
  return a;
}

// Returns the default when the option is absent. Text that is not a number, a number too large for
// long and one outside od..do_ all reach the same error at the end.
long liczba_opcji(const Argumenty& a, const std::string& nazwa, long domyslna, long od, long do_) {
  const auto it = a.opcje.find(nazwa);
  if (it == a.opcje.end()) return domyslna;
  try {
    std::size_t koniec = 0;
    const long wartosc = std::stol(it->second, &koniec);
    // std::stol stops at the first character it cannot use: "80x" gives 80 with koniec = 2, and
    // comparing that with the length 3 rejects it.
    if (koniec == it->second.size() && wartosc >= od && wartosc <= do_) return wartosc;
  } catch (const std::exception&) {
  }
  throw BladUzycia("opcja " + nazwa + " wymaga liczby od " + std::to_string(od) + " do " +
                   std::to_string(do_));
}

// An explicit --dane wins, then XDG_DATA_HOME, then HOME.
std::filesystem::path katalog_danych(const Argumenty& a) {
  if (auto it = a.opcje.find("--dane"); it != a.opcje.end()) return it->second;
  // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules ask, and the search goes
  // on to HOME.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    return std::filesystem::path(xdg) / "kelvra-axo-rdzen";
  }
  const char* dom = std::getenv("HOME");
  if (!dom || !*dom) throw BladUzycia("nie ustawiono HOME ani XDG_DATA_HOME; podaj --dane");
  return std::filesystem::path(dom) / ".local" / "share" / "kelvra-axo-rdzen";
}

// Called first in each command, so a wrong number of arguments stops it before anything is
// contacted or written.
void oczekuj_pozycyjnych(const Argumenty& a, std::size_t ile) {
  if (a.pozycyjne.size() != ile) throw BladUzycia("zła liczba argumentów polecenia " + a.polecenie);
}

// paruj and odwolaj go through the running server (which also closes a revoked device's
// connections); with no server running they work on the database directly.
int paruj(const Argumenty& a) {
  oczekuj_pozycyjnych(a, 0);
  const std::string poziom = a.opcje.contains("--poziom") ? a.opcje.at("--poziom") : "full";
  if (poziom != "full" && poziom != "browser") throw BladUzycia("--poziom: full albo browser");
  const auto katalog = katalog_danych(a);
  // Only BrakSerwera leads to the direct database path below. Any other error from the call leaves
  // the function, so a refusal by a running server is not bypassed.
  try {
    std::cout
        << wywolaj_administracje(katalog, "paruj", {{"poziom", poziom}})["kod"].get<std::string>()
        << std::endl;
    return 0;
  } catch (const BrakSerwera&) {
  }
  przygotuj_katalog(katalog);
  Baza baza(katalog / kPlikBazy);
  // The database may be new at this point, so its tables must exist before the code is stored.
  utworz_schemat_serwera(baza);
  std::cout << utworz_kod_parowania(baza, poziom, teraz_sekundy()) << std::endl;
  return 0;
}

int odwolaj(const Argumenty& a) {
  oczekuj_pozycyjnych(a, 1);
  const auto katalog = katalog_danych(a);
  const std::string& urzadzenie = a.pozycyjne[0];
  try {
    // The server's reply carries the number of connections it closed; a reply without that field
    // is shown as 0.
    const auto wynik = wywolaj_administracje(katalog, "odwolaj", {{"deviceId", urzadzenie}});
    std::cout << "odwołano " << urzadzenie
              << " (zamknięte połączenia: " << wynik.value("zamknietePolaczenia", 0) << ")"
              << std::endl;
    return 0;
  } catch (const BrakSerwera&) {
  }
  // Unlike paruj, this does not start a new database: without one there is no device to revoke,
  // and opening it could hide a wrong --dane.
  if (!std::filesystem::exists(katalog / kPlikBazy)) {
    std::cerr << "rdzen-lokalny: brak bazy w " << katalog << std::endl;
    return 1;
  }
  Baza baza(katalog / kPlikBazy);
  utworz_schemat_serwera(baza);
  if (!odwolaj_urzadzenie(baza, urzadzenie, teraz_sekundy())) {
    std::cerr << "rdzen-lokalny: nie ma urządzenia " << urzadzenie << std::endl;
    return 1;
  }
  std::cout << "odwołano " << urzadzenie << std::endl;
  return 0;
}

// Has no database fallback, so it needs a running server, as do zerwij, kanal and
// nastepna_odpowiedz.
int zdarzenie(const Argumenty& a) {
  oczekuj_pozycyjnych(a, 1);
  const auto koperta = nlohmann::json::parse(a.pozycyjne[0], nullptr, false);
  // Parsing is done without exceptions, so broken JSON and valid non-objects such as "[1]" both
  // become a usage error. The fields inside the object are not checked here.
  if (koperta.is_discarded() || !koperta.is_object()) {
    throw BladUzycia("zdarzenie: argument musi być obiektem JSON {\"type\": …, \"payload\": {…}}");
  }
  const auto wynik = wywolaj_administracje(katalog_danych(a), "zdarzenie", koperta);
  std::cout << wynik["seq"] << std::endl;
  return 0;
}

int zerwij(const Argumenty& a) {
  oczekuj_pozycyjnych(a, 0);
  const auto wynik = wywolaj_administracje(katalog_danych(a), "zerwij", nlohmann::json::object());
  std::cout << "zamknięte połączenia: " << wynik["zamkniete"] << std::endl;
  return 0;
}

int kanal(const Argumenty& a) {
  oczekuj_pozycyjnych(a, 1);
  const std::string stan = a.pozycyjne[0];
  if (stan != "wlacz" && stan != "wylacz") throw BladUzycia("kanal: wlacz albo wylacz");
  // The word becomes a boolean, true for wlacz and false for wylacz; the check above has ruled out
  // other words.
  wywolaj_administracje(katalog_danych(a), "kanal", {{"wlaczony", stan == "wlacz"}});
  return 0;
}

int nastepna_odpowiedz(const Argumenty& a) {
  oczekuj_pozycyjnych(a, 1);
  // The word is passed on as typed, without being compared with the three listed in the usage
  // text.
  wywolaj_administracje(katalog_danych(a), "nastepna-odpowiedz", {{"reason", a.pozycyjne[0]}});
  return 0;
}

// All options are read before serwuj is called, so a bad number ends the command before the server
// starts. Without --adres the default in UstawieniaSerwera stays in force.
int serwuj_z(const Argumenty& a) {
  oczekuj_pozycyjnych(a, 0);
  UstawieniaSerwera u;
  u.katalog = katalog_danych(a);
  if (auto it = a.opcje.find("--adres"); it != a.opcje.end()) u.adres = it->second;
  // The upper limit of 65535 keeps the cast to unsigned short from changing the value.
  u.port = static_cast<unsigned short>(liczba_opcji(a, "--port", 8787, 0, 65535));
  u.puls = std::chrono::seconds(liczba_opcji(a, "--puls", 15, 1, 30));
  u.maks_polaczen = static_cast<std::size_t>(liczba_opcji(a, "--maks-polaczen", 512, 1, 100000));
  u.odstep_fragmentow =
      std::chrono::milliseconds(liczba_opcji(a, "--odstep-fragmentow", 125, 0, 10000));
  u.bufor_zdarzen = static_cast<std::size_t>(liczba_opcji(a, "--bufor-zdarzen", 1000, 1, 1000000));
  return serwuj(u);
}

}  // namespace

int main(int argc, char** argv) {
  // Everything the core writes (database, its journal, the administration file) is its
  // owner's only.
  ::umask(077);
  // A lone --help has to be caught before rozbierz, which would take it for an option with its
  // value missing.
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "pomoc")) {
    std::cout << kUzycie;
    return 0;
  }
  try {
    const auto a = rozbierz(argc, argv);
    if (a.polecenie == "serwuj") return serwuj_z(a);
    if (a.polecenie == "paruj") return paruj(a);
    if (a.polecenie == "odwolaj") return odwolaj(a);
    if (a.polecenie == "zdarzenie") return zdarzenie(a);
    if (a.polecenie == "zerwij") return zerwij(a);
    if (a.polecenie == "kanal") return kanal(a);
    if (a.polecenie == "nastepna-odpowiedz") return nastepna_odpowiedz(a);
    if (a.polecenie.empty() || a.polecenie == "pomoc" || a.polecenie == "--help") {
      std::cout << kUzycie;
      // Help that was asked for succeeds, while a call without a command prints the same text but
      // returns 2, so scripts notice it.
      return a.polecenie.empty() ? 2 : 0;
    }
    throw BladUzycia("nieznane polecenie " + a.polecenie);
  } catch (const BladUzycia& e) {
    // This handler must come before the std::exception one, which would also match BladUzycia and
    // return 1 without the usage text.
    std::cerr << "rdzen-lokalny: " << e.what() << "\n" << kUzycie;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "rdzen-lokalny: " << e.what() << std::endl;
    return 1;
  }
}
