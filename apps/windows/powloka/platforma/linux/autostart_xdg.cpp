/*
 * Turns start at login on, off and reads its state through desktop entry files in the XDG
 * autostart directories. The directories come from the environment and are searched user first,
 * then the system ones in order, and the first entry found decides. Reading parses that entry's
 * text; switching on builds an entry for the running program and renames it into place. Switching
 * off deletes the user's entry, then writes a hidden one if a system entry would otherwise take
 * effect. Nothing is cached, so each query reads the files again.
 */
#include "platforma/linux/autostart_xdg.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "klucz/utf8.hpp"
#include "lib/blad_polecenia.hpp"
#include "lib/konfiguracja.hpp"

namespace axo::platforma {

namespace {

// Null, empty and relative values all give nullopt, so callers treat them like an unset variable.
std::optional<std::filesystem::path> bezwzgledna(const char* wartosc) {
  if (wartosc == nullptr || wartosc[0] != '/') return std::nullopt;
  return std::filesystem::path(wartosc);
}

// A carriage return is trimmed only at the end, so a line with CRLF endings such as
// "Hidden=true\r" still yields the value "true".
std::string bez_bialych(std::string_view tekst) {
  const auto poczatek = tekst.find_first_not_of(" \t");
  if (poczatek == std::string_view::npos) return {};
  const auto koniec = tekst.find_last_not_of(" \t\r");
  return std::string(tekst.substr(poczatek, koniec - poczatek + 1));
}

std::filesystem::path sciezka_tego_programu() {
  std::string bufor(4096, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", bufor.data(), bufor.size());
    if (n < 0) throw std::runtime_error(std::strerror(errno));
    // readlink cuts a long path silently and adds no terminator. A result that fills the buffer
    // may be cut, so it is read again with double the room (4096, then 8192); only a shorter one
    // is accepted.
    if (static_cast<std::size_t>(n) < bufor.size()) {
      bufor.resize(static_cast<std::size_t>(n));
      return bufor;
    }
    bufor.resize(bufor.size() * 2);
  }
}

// nullopt when there is no such file; throws when it exists but cannot be read.
std::optional<std::string> czytaj_jesli_jest(const std::filesystem::path& plik) {
  std::ifstream wejscie(plik, std::ios::binary);
  if (!wejscie) {
    // ENOTDIR means a parent in the path is not a directory, so the entry cannot exist there
    // either.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw std::runtime_error("odczyt " + plik.string() + ": " + std::strerror(errno));
  }
  std::ostringstream tresc;
  tresc << wejscie.rdbuf();
  return tresc.str();
}

std::string tekst_bledu(const std::error_code& blad) { return blad.message(); }

// Written beside the target and renamed over it, so a reader never sees half an entry.
void zapisz_atomowo(const std::filesystem::path& plik, const std::string& tresc) {
  std::error_code blad;
  std::filesystem::create_directories(plik.parent_path(), blad);
  if (blad) throw BladPolecenia("zapis wpisu autostartu: " + tekst_bledu(blad));
  // The temporary file shares the target's directory because rename cannot cross file systems.
  // mkstemp fills in the X's in place, so wzor then holds the real name.
  std::string wzor = (plik.parent_path() / ".axo-autostart-XXXXXX").string();
  const int fd = mkstemp(wzor.data());
  if (fd < 0) throw BladPolecenia(std::string("zapis wpisu autostartu: ") + std::strerror(errno));
  std::size_t zapisano = 0;
  int kod = 0;
  while (zapisano < tresc.size()) {
    const ssize_t n = write(fd, tresc.data() + zapisano, tresc.size() - zapisano);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      kod = errno != 0 ? errno : EIO;
      break;
    }
    zapisano += static_cast<std::size_t>(n);
  }
  // mkstemp creates the file readable by its owner only; the mode is widened before the rename
  // makes it visible. From here on kod keeps the first error, and any error skips the rename.
  if (kod == 0 && fchmod(fd, 0644) != 0) kod = errno;
  if (close(fd) != 0 && kod == 0) kod = errno;
  if (kod == 0 && std::rename(wzor.c_str(), plik.c_str()) != 0) kod = errno;
  if (kod != 0) {
    unlink(wzor.c_str());
    throw BladPolecenia(std::string("zapis wpisu autostartu: ") + std::strerror(kod));
  }
}

}  // namespace

// The user directory stays empty when neither variable holds an absolute path; AutostartXdg
// reports that as an error when used.
KatalogiAutostartu katalogi_autostartu() {
  KatalogiAutostartu katalogi;
  if (auto konfiguracja = bezwzgledna(std::getenv("XDG_CONFIG_HOME"))) {
    katalogi.uzytkownika = *konfiguracja / "autostart";
  } else if (auto dom = bezwzgledna(std::getenv("HOME"))) {
    katalogi.uzytkownika = *dom / ".config" / "autostart";
  }
  const char* systemowe = std::getenv("XDG_CONFIG_DIRS");
  // An empty variable counts as unset. The list order is kept, since it is the order of
  // precedence.
  std::string lista = systemowe != nullptr && systemowe[0] != '\0' ? systemowe : "/etc/xdg";
  std::stringstream strumien(lista);
  std::string katalog;
  while (std::getline(strumien, katalog, ':')) {
    if (auto sciezka = bezwzgledna(katalog.c_str())) {
      katalogi.systemowe.push_back(*sciezka / "autostart");
    }
  }
  return katalogi;
}

// The two passes must run in this order. A dollar sign becomes \$ and then \\$; one backslash
// becomes two, then four; a percent sign is doubled once and left alone by the second pass.
std::string argument_exec(std::string_view argument) {
  // Quoting rules of the Exec key first...
  std::string zacytowany = "\"";
  for (const char znak : argument) {
    if (znak == '"' || znak == '`' || znak == '$' || znak == '\\') zacytowany += '\\';
    zacytowany += znak;
    if (znak == '%') zacytowany += '%';
  }
  zacytowany += '"';
  // ...then the string-value escapes every value of the file goes through.
  std::string wynik;
  for (const char znak : zacytowany) {
    switch (znak) {
      case '\\':
        wynik += "\\\\";
        break;
      case '\n':
        wynik += "\\n";
        break;
      case '\t':
        wynik += "\\t";
        break;
      case '\r':
        wynik += "\\r";
        break;
      default:
        wynik += znak;
    }
  }
  return wynik;
}

std::string tresc_wpisu(const std::filesystem::path& program, bool ukryty) {
  std::string tresc =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Version=1.0\n"
      "Name=" +
      std::string(kNazwaProduktu) +
      "\n"
      "Comment=Asystent osobisty w zasobniku systemowym\n"
      "Exec=" +
      argument_exec(program.string()) + " " + std::string(kArgumentUkryty) +
      "\n"
      "Icon=" +
      std::string(kIdentyfikatorAplikacji) +
      "\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  // The enabled key above stays true even here; wpis_wylaczony needs just one of the two keys to
  // say off.
  if (ukryty) tresc += "Hidden=true\n";
  return tresc;
}

bool wpis_wylaczony(std::string_view tresc) {
  bool w_grupie = false;
  bool wylaczony = false;
  std::size_t poczatek = 0;
  // The bound includes the end of the text so that a last line without a newline is handled;
  // poczatek then moves one past the size and ends the loop.
  while (poczatek <= tresc.size()) {
    std::size_t koniec = tresc.find('\n', poczatek);
    if (koniec == std::string_view::npos) koniec = tresc.size();
    const std::string wiersz = bez_bialych(tresc.substr(poczatek, koniec - poczatek));
    poczatek = koniec + 1;
    if (wiersz.empty() || wiersz[0] == '#') continue;
    if (wiersz[0] == '[') {
      // Every group header resets the flag, so keys of other groups, such as desktop actions, are
      // ignored.
      w_grupie = wiersz == "[Desktop Entry]";
      continue;
    }
    if (!w_grupie) continue;
    const auto rownosc = wiersz.find('=');
    if (rownosc == std::string::npos) continue;
    const std::string klucz = bez_bialych(std::string_view(wiersz).substr(0, rownosc));
    const std::string wartosc = bez_bialych(std::string_view(wiersz).substr(rownosc + 1));
    // GLib reads "1" and "0" as booleans too.
    if (klucz == "Hidden") {
      // Once set, the result stays set: a later duplicate key or the other key cannot turn the
      // entry back on.
      wylaczony = wylaczony || wartosc == "true" || wartosc == "1";
    } else if (klucz == "X-GNOME-Autostart-enabled") {
      wylaczony = wylaczony || wartosc == "false" || wartosc == "0";
    }
  }
  return wylaczony;
}

AutostartXdg::AutostartXdg(KatalogiAutostartu katalogi, SciezkaProgramu program)
    : katalogi_(std::move(katalogi)), program_(std::move(program)) {}

AutostartXdg::AutostartXdg() : AutostartXdg(katalogi_autostartu(), &sciezka_tego_programu) {}

bool AutostartXdg::wlaczony() {
  if (katalogi_.uzytkownika.empty()) {
    throw std::runtime_error("autostart: nie ustalono katalogu domowego");
  }
  // A user entry settles the answer even when it is disabled, which is how it masks a system entry
  // of the same name.
  if (auto tresc = czytaj_jesli_jest(katalogi_.uzytkownika / kPlikWpisuAutostartu)) {
    return !wpis_wylaczony(*tresc);
  }
  for (const auto& katalog : katalogi_.systemowe) {
    if (auto tresc = czytaj_jesli_jest(katalog / kPlikWpisuAutostartu)) {
      return !wpis_wylaczony(*tresc);
    }
  }
  return false;
}

void AutostartXdg::ustaw(bool wlaczony) {
  std::filesystem::path program;
  try {
    // The path is needed for switching off too, as the hidden entry also carries an Exec line, so
    // a failure here stops both directions before any file changes.
    program = program_();
  } catch (const std::exception& blad) {
    throw BladPolecenia(std::string("ścieżka programu: ") + blad.what());
  }
  if (!program.is_absolute() || !utf8::poprawny(program.string())) {
    throw BladPolecenia("ścieżka programu: nie jest bezwzględną ścieżką w UTF-8");
  }
  if (katalogi_.uzytkownika.empty()) {
    throw BladPolecenia("autostart: nie ustalono katalogu domowego");
  }
  const auto plik = katalogi_.uzytkownika / kPlikWpisuAutostartu;
  if (wlaczony) {
    zapisz_atomowo(plik, tresc_wpisu(program, false));
    return;
  }
  // An entry that is already absent counts as removed, so switching off twice succeeds.
  if (unlink(plik.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
    throw BladPolecenia(std::string("usunięcie wpisu autostartu: ") + std::strerror(errno));
  }
  bool systemowy = false;
  for (const auto& katalog : katalogi_.systemowe) {
    std::error_code blad;
    // The error_code overload does not throw; a directory that cannot be checked counts as having
    // no entry.
    if (std::filesystem::exists(katalog / kPlikWpisuAutostartu, blad)) systemowy = true;
  }
  if (systemowy) zapisz_atomowo(plik, tresc_wpisu(program, true));
}

}  // namespace axo::platforma
