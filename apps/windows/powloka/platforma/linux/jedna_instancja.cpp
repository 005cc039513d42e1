/*
 * Decides at launch whether this process becomes the instance or passes its arguments to the
 * running one, with a file lock for the decision and a Unix socket for the message. `sprawdz`
 * binds the socket once it has the lock; otherwise it connects and calls `przekaz`. `nasluchuj`
 * later attaches `przyjmij` to the listening socket, accepted connections get a `czytaj` source
 * each, and at end of stream the split message goes to `obsluga`. The sources keep a raw pointer
 * to `Stan`, so they must be removed before it is freed.
 */
#include "platforma/jedna_instancja.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>
#include <utility>

#include "lib/konfiguracja.hpp"
#include "platforma/linux/katalogi.hpp"

namespace axo::platforma {

namespace {

// Largest handover accepted; a launch with more arguments than this is cut off.
constexpr std::size_t kNajwiekszePrzekazanie = 1 << 20;
// How long a later launch waits for the running instance to open its socket, and for its answer.
constexpr auto kCzasNaGniazdo = std::chrono::seconds(5);
constexpr auto kCzasNaOdpowiedz = std::chrono::seconds(10);

class Deskryptor {
 public:
  Deskryptor() = default;
  explicit Deskryptor(int fd) : fd_(fd) {}
  Deskryptor(Deskryptor&& inny) noexcept : fd_(std::exchange(inny.fd_, -1)) {}
  Deskryptor& operator=(Deskryptor&& inny) noexcept {
    if (this != &inny) {
      zamknij();
      fd_ = std::exchange(inny.fd_, -1);
    }
    return *this;
  }
  ~Deskryptor() { zamknij(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Resetting to -1 makes a second call harmless; otherwise it could close an unrelated descriptor
  // that has reused the number.
  void zamknij() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

bool adres_gniazda(const std::filesystem::path& sciezka, sockaddr_un& adres) {
  adres = {};
  adres.sun_family = AF_UNIX;
  const std::string tekst = sciezka.string();
  // The terminating NUL must fit too: Linux has 108 bytes here, so a path of 107 bytes passes and
  // one of 108 is refused.
  if (tekst.size() >= sizeof(adres.sun_path)) return false;
  std::memcpy(adres.sun_path, tekst.c_str(), tekst.size() + 1);
  return true;
}

std::string katalog_biezacy() {
  std::error_code blad;
  auto katalog = std::filesystem::current_path(blad);
  // A deleted working directory gives an empty string; the message then starts with NUL and the
  // reader gets an empty `katalog_roboczy`.
  return blad ? std::string() : katalog.string();
}

bool zapisz_wszystko(int fd, const std::string& dane) {
  std::size_t zapisano = 0;
  while (zapisano < dane.size()) {
    // `send` may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE that would end the process.
    const ssize_t n = send(fd, dane.data() + zapisano, dane.size() - zapisano, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    zapisano += static_cast<std::size_t>(n);
  }
  return true;
}

enum class WynikPrzekazania { przyjete, odrzucone };

// Hands the launch over on a connected socket. The running instance answers once its event loop
// has taken the handover; a busy instance may take a while, and a message delivered whole is
// taken sooner or later, so only a connection closed without the answer (the instance went
// away) counts as refused.
WynikPrzekazania przekaz(int fd, const std::vector<std::string>& argumenty) {
  std::string wiadomosc = katalog_biezacy();
  wiadomosc += '\0';
  for (const auto& argument : argumenty) {
    wiadomosc += argument;
    wiadomosc += '\0';
  }
  if (wiadomosc.size() > kNajwiekszePrzekazanie) wiadomosc.resize(kNajwiekszePrzekazanie);
  if (!zapisz_wszystko(fd, wiadomosc)) return WynikPrzekazania::odrzucone;
  // The reader recognises the end of the message by `recv` returning 0, so without this half-close
  // it would keep waiting and never answer. The receiving direction stays open for the answer.
  shutdown(fd, SHUT_WR);
  pollfd oczekiwanie{fd, POLLIN, 0};
  const int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(kCzasNaOdpowiedz).count());
  int gotowe = 0;
  do {
    gotowe = poll(&oczekiwanie, 1, ms);
  } while (gotowe < 0 && errno == EINTR);
  // The message is already in the socket's queue, so silence counts as success; retrying could
  // deliver the same launch twice.
  if (gotowe == 0) return WynikPrzekazania::przyjete;
  char odpowiedz = 0;
  return recv(fd, &odpowiedz, 1, 0) == 1 ? WynikPrzekazania::przyjete : WynikPrzekazania::odrzucone;
}

// Splits at each NUL; the first part is the directory, the rest are arguments. "/a\0x\0\0" gives
// "/a" and the arguments "x" and "", so empty arguments survive. A last part without its NUL, as
// after a cut, is kept as it is.
Przekazanie odczytaj_przekazanie(const std::string& dane) {
  Przekazanie wynik;
  std::size_t poczatek = 0;
  bool pierwszy = true;
  while (poczatek < dane.size()) {
    std::size_t koniec = dane.find('\0', poczatek);
    if (koniec == std::string::npos) koniec = dane.size();
    std::string czesc = dane.substr(poczatek, koniec - poczatek);
    if (pierwszy) {
      wynik.katalog_roboczy = std::move(czesc);
      pierwszy = false;
    } else {
      wynik.argumenty.push_back(std::move(czesc));
    }
    poczatek = koniec + 1;
  }
  return wynik;
}

}  // namespace

struct JednaInstancja::Stan {
  // Declared first and so destroyed last: the lock is released only after the listening socket and
  // the connections are closed.
  Deskryptor blokada;
  Deskryptor nasluch;
  std::filesystem::path gniazdo;
  guint zrodlo_nasluchu = 0;
  struct Polaczenie {
    Deskryptor fd;
    std::string dane;
    guint zrodlo = 0;
  };
  std::map<int, Polaczenie> polaczenia;
  std::function<void(const Przekazanie&)> obsluga;

  // For use outside the callbacks: it removes the source before erasing the entry closes the
  // descriptor. `czytaj` ends its own source through its return value instead.
  void zakoncz_polaczenie(int fd) {
    auto it = polaczenia.find(fd);
    if (it == polaczenia.end()) return;
    if (it->second.zrodlo != 0) g_source_remove(it->second.zrodlo);
    polaczenia.erase(it);
  }

  static gboolean czytaj(gint fd, GIOCondition, gpointer dane) {
    auto* stan = static_cast<Stan*>(dane);
    auto it = stan->polaczenia.find(fd);
    if (it == stan->polaczenia.end()) return G_SOURCE_REMOVE;
    char bufor[4096];
    for (;;) {
      const ssize_t n = recv(fd, bufor, sizeof bufor, 0);
      if (n > 0) {
        it->second.dane.append(bufor, static_cast<std::size_t>(n));
        if (it->second.dane.size() > kNajwiekszePrzekazanie) break;  // not ours: drop it
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // The descriptor is non-blocking, so this means the data so far is drained; the partial
      // message stays in the map entry until the next call.
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
      if (n == 0) {
        const Przekazanie przekazanie = odczytaj_przekazanie(it->second.dane);
        const char potwierdzenie = '1';
        // Answered before `obsluga` runs, so a slow handler does not keep the sending process
        // waiting.
        send(fd, &potwierdzenie, 1, MSG_NOSIGNAL);
        it->second.zrodlo = 0;  // removed by returning G_SOURCE_REMOVE
        stan->polaczenia.erase(it);
        if (stan->obsluga) stan->obsluga(przekazanie);
        return G_SOURCE_REMOVE;
      }
      break;
    }
    it->second.zrodlo = 0;
    stan->polaczenia.erase(it);
    return G_SOURCE_REMOVE;
  }

  static gboolean przyjmij(gint fd, GIOCondition, gpointer dane) {
    auto* stan = static_cast<Stan*>(dane);
    for (;;) {
      Deskryptor polaczenie(accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (!polaczenie) {
        if (errno == EINTR) continue;
        // Usually the queue is simply empty. The source stays attached for later launches.
        return G_SOURCE_CONTINUE;
      }
      // Only the same user may hand over (the socket may sit in a shared fallback directory).
      ucred nadawca{};
      socklen_t dlugosc = sizeof nadawca;
      if (getsockopt(polaczenie.get(), SOL_SOCKET, SO_PEERCRED, &nadawca, &dlugosc) != 0 ||
          nadawca.uid != getuid()) {
        continue;
      }
      const int numer = polaczenie.get();
      // The descriptor number is a unique key, because the entry keeps it open and the kernel
      // cannot hand it out again until the entry is erased.
      auto& wpis = stan->polaczenia[numer];
      wpis.fd = std::move(polaczenie);
      wpis.zrodlo = g_unix_fd_add(numer, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                  &Stan::czytaj, stan);
    }
  }
};

JednaInstancja::JednaInstancja(std::unique_ptr<Stan> stan) : stan_(std::move(stan)) {}

JednaInstancja::~JednaInstancja() {
  while (!stan_->polaczenia.empty()) stan_->zakoncz_polaczenie(stan_->polaczenia.begin()->first);
  if (stan_->zrodlo_nasluchu != 0) g_source_remove(stan_->zrodlo_nasluchu);
  if (stan_->nasluch) {
    // Still holding the lock: no other instance can own the socket path yet.
    unlink(stan_->gniazdo.c_str());
  }
}

std::unique_ptr<JednaInstancja> JednaInstancja::sprawdz(const std::vector<std::string>& argumenty,
                                                        Wynik& wynik) {
  // Set first so that each early `nullptr` return reports it; only taking the lock or a completed
  // handover changes it.
  wynik = Wynik::niedostepna;
  const auto katalog = katalog_uruchomieniowy();
  if (!katalog) return nullptr;
  std::error_code pominiety;
  // The error is ignored because a directory that cannot be used shows up when the lock file is
  // opened.
  std::filesystem::create_directories(*katalog, pominiety);
  const std::string nazwa(kIdentyfikatorAplikacji);
  auto stan = std::make_unique<Stan>();
  stan->gniazdo = *katalog / (nazwa + ".sock");
  const auto plik_blokady = *katalog / (nazwa + ".lock");
  // The lock belongs to the open file, so O_CLOEXEC keeps a program started later from inheriting
  // it and holding it after this process ends. The file itself stays on disk: with it unlinked,
  // two processes could lock different files under one name.
  stan->blokada = Deskryptor(open(plik_blokady.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!stan->blokada) return nullptr;

  sockaddr_un adres{};
  const bool adres_poprawny = adres_gniazda(stan->gniazdo, adres);
  const auto termin = std::chrono::steady_clock::now() + kCzasNaGniazdo;
  for (;;) {
    if (flock(stan->blokada.get(), LOCK_EX | LOCK_NB) == 0) {
      // First instance. A socket file still there was left by an instance that died.
      wynik = Wynik::pierwsza;
      // With a path too long for a socket the lock still makes this the instance, but it cannot
      // receive handovers; later launches then end as `niedostepna`.
      if (!adres_poprawny) return std::make_unique<JednaInstancja>(std::move(stan));
      // `bind` fails on an existing path. Removing it is right only with the lock held, when no
      // running instance can be listening there.
      unlink(stan->gniazdo.c_str());
      Deskryptor nasluch(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
      if (nasluch &&
          bind(nasluch.get(), reinterpret_cast<const sockaddr*>(&adres), sizeof adres) == 0 &&
          listen(nasluch.get(), 16) == 0) {
        stan->nasluch = std::move(nasluch);
      }
      return std::make_unique<JednaInstancja>(std::move(stan));
    }
    // EWOULDBLOCK means that another process has the lock; other errors except an interruption
    // mean that locking does not work here.
    if (errno != EWOULDBLOCK && errno != EINTR) return nullptr;
    if (!adres_poprawny) return nullptr;
    // Another instance holds the lock; it may still be opening its socket.
    Deskryptor polaczenie(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!polaczenie) return nullptr;
    if (connect(polaczenie.get(), reinterpret_cast<const sockaddr*>(&adres), sizeof adres) == 0) {
      if (przekaz(polaczenie.get(), argumenty) == WynikPrzekazania::przyjete) {
        wynik = Wynik::przekazano;
        return nullptr;
      }
      // The instance went away meanwhile: try to become the instance.
    }
    // Checked after the attempt, so at least one is made. At 20 ms a step, about 250 fit into the
    // 5 seconds, and each starts with the lock again in case its holder has died.
    if (std::chrono::steady_clock::now() >= termin) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Connections made before this call wait in the listen queue. A second call replaces the handler
// without adding another source; without a listening socket only the handler is stored.
void JednaInstancja::nasluchuj(std::function<void(const Przekazanie&)> obsluga) {
  stan_->obsluga = std::move(obsluga);
  if (stan_->nasluch && stan_->zrodlo_nasluchu == 0) {
    stan_->zrodlo_nasluchu =
        g_unix_fd_add(stan_->nasluch.get(), G_IO_IN, &Stan::przyjmij, stan_.get());
  }
}

}  // namespace axo::platforma
