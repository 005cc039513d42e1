// The Secret Service store against a real gnome-keyring on a private session bus that this
// test starts itself (no auto-activation, so no stray daemons outlive it).

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "klucz/polecenia_tozsamosci.hpp"
#include "platforma/linux/magazyn_sekretow.hpp"
#include "platforma/magazyn_systemowy.hpp"

namespace axo {
namespace {

namespace fs = std::filesystem;
// Exercises the key store against a real keyring daemon on a session bus started for this suite.
// The suite's set-up redirects the home and data directories, starts the bus, exports its address,
// starts the daemon and waits for its bus name, in that order because each step relies on the ones
// before. The tests share that one keyring, so SetUp deletes the item under kCel before each of
// them. The stores, the planted damaged item and the secret-tool search all use this same target.
// For a bus without a secret service, the program starts itself again as a child.
constexpr const char* kCel = "Kelvra Axo/urzadzenie";

// When started with this variable set, the test program only reads the store once, prints the
// outcome and exits: the parent runs it against a bus that has no secret service.
[[maybe_unused]] const bool kTrybPodrzedny = [] {
  // This runs during static initialisation, before main, so the child never gets to the tests.
  if (const char* tryb = std::getenv("AXO_TEST_SEKRETY_ODCZYT"); tryb && tryb[0] == '1') {
    auto magazyn = utworz_magazyn_systemowy(kCel);
    const auto wynik = magazyn->odczytaj();
    if (const auto* blad = std::get_if<BladMagazynu>(&wynik)) {
      std::cout << blad->tekst << std::flush;
    } else {
      std::cout << "(bez błędu)" << std::flush;
    }
    // _exit skips static destructors and stream flushing, which is why the output above is flushed
    // by hand.
    _exit(0);
  }
  return false;
}();

// A child process with optional text on its stdin and its stdout captured.
struct Proces {
  // -1 means there is no process to end: either none was started or czekaj() has already reaped
  // it.
  pid_t pid = -1;
  int wyjscie = -1;

  Proces(const std::vector<std::string>& argumenty, const std::string& wejscie = "",
         const std::vector<std::string>& srodowisko = {}) {
    int we[2], wy[2];
    if (pipe(we) != 0 || pipe(wy) != 0) throw std::runtime_error("pipe");
    pid = fork();
    if (pid == 0) {
      dup2(we[0], 0);
      dup2(wy[1], 1);
      close(we[1]);
      close(wy[0]);
      // putenv keeps the pointer and makes no copy; the strings stay alive in the child until exec
      // replaces it. A variable that is already set is overridden.
      for (const auto& z : srodowisko) putenv(const_cast<char*>(z.c_str()));
      std::vector<char*> argv;
      for (const auto& a : argumenty) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      // Searches PATH, so programs can be given by bare name. If it fails, the child exits with
      // 127.
      execvp(argv[0], argv.data());
      _exit(127);
    }
    // The parent must drop its copies of the child's ends; with the write end still open here,
    // reszta() would never see the end of the output.
    close(we[0]);
    close(wy[1]);
    // The whole input is written before any output is read, so it has to be short enough for the
    // pipe's buffer, as the keyring password is.
    if (!wejscie.empty() && write(we[1], wejscie.data(), wejscie.size()) < 0) {
      throw std::runtime_error("write");
    }
    // Closing the pipe gives the child the end of its input, which a program that reads stdin to
    // the end waits for.
    close(we[1]);
    wyjscie = wy[0];
  }
  Proces(const Proces&) = delete;
  Proces& operator=(const Proces&) = delete;
  // A child already reaped by czekaj() is left alone, since its pid may belong to another process
  // by now.
  ~Proces() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (wyjscie >= 0) close(wyjscie);
  }

  // One line from stdout (without its line feed).
  std::string linia() {
    // Single-byte reads leave everything after the line feed in the pipe for a later call.
    std::string tekst;
    char c;
    while (read(wyjscie, &c, 1) == 1 && c != '\n') tekst.push_back(c);
    return tekst;
  }
  // Reads until the child closes its output. Call it before czekaj(): a child that fills the pipe
  // would block while the parent waits for its exit.
  std::string reszta() {
    std::string tekst;
    char bufor[4096];
    ssize_t n;
    while ((n = read(wyjscie, bufor, sizeof bufor)) > 0) tekst.append(bufor, n);
    return tekst;
  }
  // Gives -1 when the child was ended by a signal, which no exit status can equal.
  int czekaj() {
    int stan = 0;
    waitpid(pid, &stan, 0);
    pid = -1;
    return WIFEXITED(stan) ? WEXITSTATUS(stan) : -1;
  }
};

// `nazwa` keeps the socket and the configuration of two buses apart in one directory. The
// configuration names no service directory, so the bus starts nothing by itself and an absent
// service stays absent. The stream is a temporary, so the file is closed and complete before the
// path is returned.
std::string utworz_magistrale(const fs::path& katalog, const std::string& nazwa) {
  const fs::path gniazdo = katalog / (nazwa + ".sock");
  const fs::path konfiguracja = katalog / (nazwa + ".conf");
  std::ofstream(konfiguracja)
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
         "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>session</type><listen>unix:path="
      << gniazdo.string()
      << "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
  return konfiguracja.string();
}

// The question goes to the bus itself and does not start the service. An error counts as "no
// owner", so the waiting loop simply asks again.
bool ma_wlasciciela(GDBusConnection* polaczenie, const char* nazwa) {
  GError* blad = nullptr;
  GVariant* wynik = g_dbus_connection_call_sync(
      polaczenie, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", nazwa), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      2000, nullptr, &blad);
  if (!wynik) {
    g_clear_error(&blad);
    return false;
  }
  // The "b" format writes a gboolean, which is wider than bool, so the variable must have this
  // type.
  gboolean jest = FALSE;
  g_variant_get(wynik, "(b)", &jest);
  g_variant_unref(wynik);
  return jest;
}

class MagazynSekretowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char wzor[] = "/tmp/axo-sekrety-XXXXXX";
    katalog_ = new fs::path(mkdtemp(wzor));
    fs::create_directories(*katalog_ / "dom");
    // Set before the daemons start so that they inherit it; the keyring files then land in the
    // temporary directory and not in the user's home.
    setenv("HOME", (*katalog_ / "dom").c_str(), 1);
    setenv("XDG_DATA_HOME", (*katalog_ / "dom" / "dane").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", katalog_->c_str(), 1);

    magistrala_ = new Proces({"dbus-daemon", "--nofork", "--print-address=1",
                              "--config-file=" + utworz_magistrale(*katalog_, "bus")});
    // Blocks until the bus has printed its address; an empty line means that it exited first.
    const std::string adres = magistrala_->linia();
    ASSERT_FALSE(adres.empty()) << "dbus-daemon did not start";
    // Must come before the keyring daemon starts and before this process first connects, because
    // both find the bus through this variable.
    setenv("DBUS_SESSION_BUS_ADDRESS", adres.c_str(), 1);

    // Creates the "login" keyring with this password (or unlocks it) and serves the secrets.
    breloczek_ = new Proces(
        {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, "haslo");

    GError* blad = nullptr;
    GDBusConnection* polaczenie = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &blad);
    ASSERT_NE(polaczenie, nullptr) << (blad ? blad->message : "");
    // The daemon takes its name some time after it starts, so the name is polled every 20 ms for
    // up to 20 seconds.
    const auto koniec = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ma_wlasciciela(polaczenie, "org.freedesktop.secrets")) {
      ASSERT_LT(std::chrono::steady_clock::now(), koniec) << "gnome-keyring did not appear";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    g_object_unref(polaczenie);
  }

  static void TearDownTestSuite() {
    // The keyring goes before the bus it is connected to, and the directory only after both have
    // ended.
    delete breloczek_;
    delete magistrala_;
    std::error_code e;
    fs::remove_all(*katalog_, e);
    delete katalog_;
  }

  void SetUp() override {
    magazyn = utworz_magazyn_systemowy(kCel);
    // usun returns an error or nothing, and a missing item is no error, so this also passes on an
    // empty keyring.
    ASSERT_FALSE(magazyn->usun());
  }

  // Folds the three outcomes into one string for comparison: an error with the prefix "blad: ", no
  // record as "(brak)", or the stored text.
  static std::string odczyt(MagazynKlucza& m) {
    const auto wynik = m.odczytaj();
    if (const auto* blad = std::get_if<BladMagazynu>(&wynik)) return "blad: " + blad->tekst;
    const auto& tekst = std::get<std::optional<std::string>>(wynik);
    return tekst ? *tekst : "(brak)";
  }

  // Writes raw bytes under the same schema and target, the way a damaged item would look.
  static void podloz_bajty(const std::string& bajty) {
    // The schema name and the attribute must match those of the store, or its reads would not find
    // the planted item.
    static const SecretSchema schemat = {"pl.kelvra.axo.windows.Urzadzenie",
                                         SECRET_SCHEMA_NONE,
                                         {{"cel", SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                         0,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr};
    // The length is passed explicitly, so the bytes need not be valid text.
    SecretValue* wartosc =
        secret_value_new(bajty.data(), static_cast<gssize>(bajty.size()), "text/plain");
    GError* blad = nullptr;
    // The attributes are name and value pairs in a variable argument list, and the last nullptr
    // ends it.
    secret_password_store_binary_sync(&schemat, SECRET_COLLECTION_DEFAULT, "x", wartosc, nullptr,
                                      &blad, "cel", kCel, nullptr);
    secret_value_unref(wartosc);
    ASSERT_EQ(blad, nullptr) << blad->message;
  }

  // Static because the suite's set-up and tear-down run without a fixture object. Plain pointers
  // let TearDownTestSuite choose the order in which the processes end.
  static inline fs::path* katalog_ = nullptr;
  static inline Proces* magistrala_ = nullptr;
  static inline Proces* breloczek_ = nullptr;
  std::unique_ptr<MagazynKlucza> magazyn;
};

TEST_F(MagazynSekretowTest, ZapisOdczytZastapienieUsuniecie) {
  EXPECT_EQ(magazyn->nazwa(), "usluga-sekretow");
  EXPECT_EQ(odczyt(*magazyn), "(brak)");

  const std::string pierwszy = "{\"klucz\":\"a\",\"nazwa\":\"Zażółć\"}";
  EXPECT_FALSE(magazyn->zapisz(pierwszy));
  EXPECT_EQ(odczyt(*magazyn), pierwszy);

  // Another store object (as after a restart) sees the same item; a write replaces it.
  auto drugi = utworz_magazyn_systemowy(kCel);
  EXPECT_EQ(odczyt(*drugi), pierwszy);
  EXPECT_FALSE(drugi->zapisz("{\"klucz\":\"b\"}"));
  EXPECT_EQ(odczyt(*magazyn), "{\"klucz\":\"b\"}");

  // One item only, labelled and keyed as other tools will look for it.
  Proces narzedzie({"secret-tool", "search", "--all", "cel", kCel});
  const std::string opis = narzedzie.reszta();
  narzedzie.czekaj();
  EXPECT_NE(opis.find("label = Klucz urządzenia Kelvra Axo (Ed25519) i identyfikator z parowania"),
            std::string::npos)
      << opis;
  // The tool prints each item's path in brackets, so the first and the last "[/" coincide when
  // there is one. They would also agree on none, which the label check above rules out.
  EXPECT_EQ(opis.find("[/"), opis.rfind("[/")) << "exactly one item: " << opis;

  EXPECT_FALSE(magazyn->usun());
  EXPECT_EQ(odczyt(*drugi), "(brak)");
  EXPECT_FALSE(magazyn->usun()) << "deleting what is not there is done";
}

TEST_F(MagazynSekretowTest, ZaDlugaWartoscIUszkodzoneBajty) {
  // 2560 bytes is the longest value accepted. One more is refused before anything is written, so
  // the earlier value is still read back.
  EXPECT_FALSE(magazyn->zapisz(std::string(2560, 'x')));
  const auto blad = magazyn->zapisz(std::string(2561, 'y'));
  ASSERT_TRUE(blad);
  EXPECT_EQ(blad->tekst, "Usługa sekretów: wartość za długa");
  EXPECT_EQ(odczyt(*magazyn), std::string(2560, 'x')) << "the store was not touched";

  // The byte 0xff cannot occur in UTF-8. The read has to report damage here and not "(brak)",
  // which would look like an unpaired device.
  podloz_bajty("{\"klucz\":\"\xff\"}");
  EXPECT_EQ(odczyt(*magazyn), "blad: Usługa sekretów: uszkodzone poświadczenie");
}

TEST_F(MagazynSekretowTest, TozsamoscPrzetrwaPonowneUruchomienie) {
  std::string publiczny;
  {
    // This state is gone before the second one is built, so only the keyring can carry the key and
    // the identity across.
    Stan stan;
    stan.magazyn = utworz_magazyn_systemowy(kCel);
    stan.zgoda = std::make_unique<ZgodaAtrapa>();
    publiczny = klucz_utworz(stan).get<std::string>();
    tozsamosc_zapisz(stan, "dev-7", "Laptop", "full");
  }
  Stan po_restarcie;
  po_restarcie.magazyn = utworz_magazyn_systemowy(kCel);
  po_restarcie.zgoda = std::make_unique<ZgodaAtrapa>();
  const auto tozsamosc = tozsamosc_wczytaj(po_restarcie);
  EXPECT_EQ(tozsamosc["kluczPubliczny"], publiczny);
  EXPECT_EQ(tozsamosc["deviceId"], "dev-7");
  tozsamosc_usun(po_restarcie);
  // After the removal the identity reads as JSON null, not as an object with empty fields.
  EXPECT_TRUE(tozsamosc_wczytaj(po_restarcie).is_null());
}

TEST_F(MagazynSekretowTest, BrakUslugiSekretowToCzytelnyBlad) {
  const std::string konfiguracja = utworz_magistrale(*katalog_, "pusta");
  Proces pusta({"dbus-daemon", "--nofork", "--print-address=1", "--config-file=" + konfiguracja});
  const std::string adres = pusta.linia();
  ASSERT_FALSE(adres.empty());
  // Only the child gets the second bus address; this process stays connected to the first one. The
  // child is this same program, and the first variable switches it to the read-only mode.
  Proces dziecko({"/proc/self/exe"}, "",
                 {"AXO_TEST_SEKRETY_ODCZYT=1", "DBUS_SESSION_BUS_ADDRESS=" + adres});
  const std::string wynik = dziecko.reszta();
  EXPECT_EQ(dziecko.czekaj(), 0);
  EXPECT_EQ(wynik, kTekstUslugaNiedostepna);
}

void zablokuj_pek_kluczy() {
  GError* blad = nullptr;
  SecretService* usluga = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &blad);
  ASSERT_NE(usluga, nullptr) << blad->message;
  SecretCollection* kolekcja = secret_collection_for_alias_sync(
      usluga, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &blad);
  ASSERT_NE(kolekcja, nullptr);
  // A list of one element built on the stack, so there is nothing to free. The call returns how
  // many collections it locked, hence the 1.
  GList jedna = {kolekcja, nullptr, nullptr};
  EXPECT_EQ(secret_service_lock_sync(usluga, &jedna, nullptr, nullptr, &blad), 1);
  g_object_unref(kolekcja);
  g_object_unref(usluga);
}

// A locked keyring whose prompt cannot be shown (the bus can start no prompter) is an error for
// every operation: reading must not pass for "no record", or pairing would replace the key.
// (A prompt that is shown and never answered ends at the time limit: tried end to end with the
// real prompter, since the keyring daemon aborts when a stand-in prompter is dismissed.)
TEST_F(MagazynSekretowTest, ZablokowanyPekKluczyToCzytelnyBlad) {
  ASSERT_FALSE(magazyn->zapisz("{\"klucz\":\"a\"}"));
  // The keyring stays locked afterwards, so a test run later in this program would fail in SetUp,
  // where usun has to succeed.
  zablokuj_pek_kluczy();

  MagazynSekretow zablokowany(kCel);
  EXPECT_EQ(odczyt(zablokowany), std::string("blad: ") + kTekstZablokowany);
  const auto zapis = zablokowany.zapisz("{\"klucz\":\"b\"}");
  ASSERT_TRUE(zapis);
  EXPECT_EQ(zapis->tekst, kTekstZablokowany);
  const auto usuniecie = zablokowany.usun();
  ASSERT_TRUE(usuniecie);
  EXPECT_EQ(usuniecie->tekst, kTekstZablokowany);

  Stan stan;
  stan.magazyn = std::make_unique<MagazynSekretow>(kCel);
  stan.zgoda = std::make_unique<ZgodaAtrapa>();
  try {
    // The store's error must come through unchanged as the command's error; returning normally
    // would mean a key was made without reading the old record.
    klucz_utworz(stan);
    ADD_FAILURE() << "a locked keyring must not give a key";
  } catch (const BladPolecenia& blad) {
    EXPECT_STREQ(blad.what(), kTekstZablokowany);
  }
}

}  // namespace
}  // namespace axo
