/*
 * Runs the core from start to stop: it prepares the directory and database, builds the shared
 * state, opens two listeners and serves until SIGINT or SIGTERM. One listener takes the configured
 * address, the other a loopback port for administration, which a private file in the data
 * directory announces. Each listener accepts one connection at a time and hands it to an HTTP
 * session that works on the shared context. Two threads run the event loop. Shutdown depends on
 * order: stop accepting, close the event streams, stop the loop, then destroy what is bound to the
 * loop before the loop itself.
 */
#include "serwer/serwer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <iostream>
#include <thread>

#include "dane/dane.hpp"
#include "serwer/http.hpp"
#include "serwer/kontekst.hpp"
#include "serwer/narzedzia.hpp"

namespace axo::rdzen {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

void przygotuj_katalog(const std::filesystem::path& katalog) {
  // Only a directory made here is narrowed to its owner; an existing one (which --dane may
  // name) keeps its permissions, and the files with secrets are owner-only themselves.
  if (std::filesystem::create_directories(katalog)) {
    std::filesystem::permissions(katalog, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
  }
}

namespace {

// Writes a file readable by the owner only, replacing any earlier one atomically.
void zapisz_prywatny(const std::filesystem::path& plik, const std::string& tresc) {
  // Lies beside the target, so the rename below stays within one directory.
  const auto tymczasowy = plik.string() + ".tmp";
  ::unlink(tymczasowy.c_str());
  // O_EXCL after the unlink guarantees a newly made file. The mode 0600 applies only on creation,
  // so reusing an old file would keep its old permissions.
  const int fd = ::open(tymczasowy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("zapis " + tymczasowy + ": nie można utworzyć pliku");
  std::size_t zapisane = 0;
  while (zapisane < tresc.size()) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    const auto n = ::write(fd, tresc.data() + zapisane, tresc.size() - zapisane);
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("zapis " + tymczasowy + ": błąd zapisu");
    }
    zapisane += static_cast<std::size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  // The rename swaps the file in one step: a reader sees the whole old content or the whole new
  // one.
  if (::rename(tymczasowy.c_str(), plik.c_str()) != 0) {
    throw std::runtime_error("zapis " + plik.string() + ": nie można podmienić pliku");
  }
}

// Accepts connections on one endpoint. It must be owned by a shared_ptr, because its handlers keep
// it alive through shared_from_this.
class Nasluch : public std::enable_shared_from_this<Nasluch> {
 public:
  Nasluch(net::io_context& io, const tcp::endpoint& punkt, Kontekst& k, bool administracyjna)
      : io_(io),
        akceptor_(net::make_strand(io)),
        zegar_(io),
        k_(k),
        administracyjna_(administracyjna) {
    // Opening, binding and listening throw on failure, for example when the port is taken; serwuj
    // turns that into exit code 1.
    akceptor_.open(punkt.protocol());
    akceptor_.set_option(net::socket_base::reuse_address(true));
    akceptor_.bind(punkt);
    akceptor_.listen(net::socket_base::max_listen_connections);
  }

  // Asks the bound socket, so it gives the real number even when port 0 let the system choose.
  unsigned short port() const { return akceptor_.local_endpoint().port(); }
  void start() { przyjmuj(); }
  void zatrzymaj() {
    // The close is posted to the acceptor's strand, where the accept handler runs too, so the two
    // cannot overlap.
    net::post(akceptor_.get_executor(), [ja = shared_from_this()] {
      error_code ignorowany;
      ja->akceptor_.close(ignorowany);
      ja->zegar_.cancel();
    });
  }

 private:
  void przyjmuj() {
    // Each connection gets a strand of its own: with two threads running the loop, it keeps the
    // handlers of one socket from running at once.
    akceptor_.async_accept(net::make_strand(io_),
                           [ja = shared_from_this()](error_code blad, tcp::socket gniazdo) {
                             ja->przyjeto(blad, std::move(gniazdo));
                           });
  }

  void przyjeto(error_code blad, tcp::socket gniazdo) {
    // Ends the chain of accepts after a stop. The second test catches a connection that was
    // accepted just before the close.
    if (blad == net::error::operation_aborted || !akceptor_.is_open()) return;
    if (blad) {
      // Out of descriptors and the like: wait a moment instead of spinning.
      zegar_.expires_after(std::chrono::milliseconds(100));
      zegar_.async_wait([ja = shared_from_this()](error_code b) {
        if (!b) ja->przyjmuj();
      });
      return;
    }
    // With a limit of 100, the connection that arrives while 100 are counted is refused. It gets a
    // short 503 written here, without starting a session.
    if (k_.polaczenia.load() >= k_.limity.maks_polaczen) {
      const std::string tresc =
          cialo_bledu("E_RATE_LIMITED", "Rdzeń obsługuje już maksymalną liczbę połączeń.");
      auto odpowiedz = std::make_shared<std::string>(
          "HTTP/1.1 503 Service Unavailable\r\nDate: " + data_http(teraz_sekundy()) +
          "\r\nContent-Type: application/json; charset=utf-8\r\nRetry-After: 5\r\n"
          "Connection: close\r\nContent-Length: " +
          std::to_string(tresc.size()) + "\r\n\r\n" + tresc);
      // The write finishes after this method has returned, so the handler holds both the socket
      // and the text until then.
      auto g = std::make_shared<tcp::socket>(std::move(gniazdo));
      net::async_write(*g, net::buffer(*odpowiedz), [g, odpowiedz](error_code, std::size_t) {
        error_code ignorowany;
        g->shutdown(tcp::socket::shutdown_both, ignorowany);
        g->close(ignorowany);
      });
    } else {
      error_code ignorowany;
      // Sends small writes at once instead of gathering them. A failure here costs only speed, so
      // it is ignored.
      gniazdo.set_option(tcp::no_delay(true), ignorowany);
      uruchom_sesje_http(std::move(gniazdo), k_, administracyjna_,
                         std::make_shared<BiletPolaczenia>(k_));
    }
    // Both outcomes lead here, so a refused connection does not stop the accepting.
    przyjmuj();
  }

  net::io_context& io_;
  tcp::acceptor akceptor_;
  net::steady_timer zegar_;
  Kontekst& k_;
  bool administracyjna_;
};

std::string adres_url(const net::ip::address& adres, unsigned short port) {
  const std::string host = adres.is_v6() ? "[" + adres.to_string() + "]" : adres.to_string();
  return "http://" + host + ":" + std::to_string(port);
}

}  // namespace

// Blocks until the server has stopped. Returns 0 after a normal stop, 1 when a listener cannot be
// opened and 2 for an invalid address.
int serwuj(const UstawieniaSerwera& ustawienia) {
  przygotuj_katalog(ustawienia.katalog);
  Baza baza(ustawienia.katalog / kPlikBazy);
  const std::int64_t start = teraz_sekundy();
  utworz_schemat_serwera(baza);
  przygotuj_dane(baza, start);

  // Owned by pointer so that it (and every session its handlers still hold) is gone before the
  // shared state below is.
  auto wlasciciel_io = std::make_unique<net::io_context>();
  net::io_context& io = *wlasciciel_io;
  Szyna szyna(baza, ustawienia.bufor_zdarzen);
  Weryfikator weryfikator(baza);
  Rejestracja rejestracja(baza, weryfikator);
  Rozmowy rozmowy(baza, szyna, io);
  rozmowy.odstep_fragmentow = ustawienia.odstep_fragmentow;

  // The administration token is drawn anew at every start, so one from an earlier run no longer
  // matches. The context refers to the objects above and has to outlive every session.
  Kontekst k{baza, szyna, weryfikator, rejestracja, rozmowy, {}, losowy_token(32), {}, {}};
  k.limity.puls = ustawienia.puls;
  k.limity.maks_polaczen = ustawienia.maks_polaczen;

  Trasa zdrowie{"GET", "/api/zdrowie", [](const Zadanie&) {
                  Odpowiedz o;
                  o.cialo = {{"status", "ok"},
                             {"version", kWersjaRdzenia},
                             {"time", czas_iso(teraz_sekundy())}};
                  return o;
                }};
  zdrowie.bez_podpisu = true;
  k.trasy.push_back(std::move(zdrowie));
  zarejestruj_trasy_urzadzen(k.trasy, baza);
  rozmowy.zarejestruj_trasy(k.trasy);
  zarejestruj_trasy_danych(k.trasy, baza, szyna, ustawienia.katalog);

  error_code blad;
  // Takes a literal IPv4 or IPv6 address only; a host name such as localhost ends in exit code 2.
  const auto adres = net::ip::make_address(ustawienia.adres, blad);
  if (blad) {
    std::cerr << "rdzeń: nieprawidłowy adres " << ustawienia.adres << std::endl;
    return 2;
  }
  std::shared_ptr<Nasluch> glowny;
  std::shared_ptr<Nasluch> administracyjny;
  try {
    glowny = std::make_shared<Nasluch>(io, tcp::endpoint(adres, ustawienia.port), k, false);
    // Bound to the IPv4 loopback whatever the configured address is, so it cannot be reached from
    // other machines. Port 0 lets the system pick a free one.
    administracyjny =
        std::make_shared<Nasluch>(io, tcp::endpoint(net::ip::address_v4::loopback(), 0), k, true);
  } catch (const boost::system::system_error& e) {
    std::cerr << "rdzeń: nie można nasłuchiwać na " << ustawienia.adres << ":" << ustawienia.port
              << ": " << e.code().message() << std::endl;
    return 1;
  }
  const std::string url = adres_url(adres, glowny->port());
  const auto plik_administracji = ustawienia.katalog / kPlikAdministracji;
  // Written once both ports are known and before the ready line is printed, so whoever waits for
  // that line finds the file in place. It holds the token, hence the owner-only mode.
  zapisz_prywatny(plik_administracji,
                  nlohmann::json{{"adres", url},
                                 {"administracja", adres_url(net::ip::address_v4::loopback(),
                                                             administracyjny->port())},
                                 {"token", k.token_administracji},
                                 {"pid", static_cast<std::int64_t>(::getpid())}}
                          .dump(2) +
                      "\n");

  auto sygnaly = std::make_unique<net::signal_set>(io, SIGINT, SIGTERM);
  auto wygaszanie = std::make_unique<net::steady_timer>(io);
  // Capturing locals by reference works because this function stays in io.run until the loop has
  // stopped. An error means that the wait was cancelled, not that a signal came.
  sygnaly->async_wait([&](error_code b, int) {
    if (b) return;
    glowny->zatrzymaj();
    administracyjny->zatrzymaj();
    szyna.zamknij_wszystkie(PowodZamkniecia::zatrzymanie);
    // A moment for the close frames to leave, then stop.
    wygaszanie->expires_after(std::chrono::milliseconds(200));
    wygaszanie->async_wait([&](error_code) { io.stop(); });
  });

  glowny->start();
  administracyjny->start();
  std::cout << url << std::endl;  // the one ready line; std::endl flushes

  // io.stop ends both runs. After the join no handler is running, so the teardown below needs no
  // further coordination.
  std::thread pomocniczy([&io] { io.run(); });
  io.run();
  pomocniczy.join();
  rozmowy.zatrzymaj();
  // The signal set, the timer and the listeners use the loop's services, so they are released
  // first. Handlers that never ran are destroyed with the loop, along with the objects they still
  // hold.
  sygnaly.reset();
  wygaszanie.reset();
  glowny.reset();
  administracyjny.reset();
  wlasciciel_io.reset();

  std::error_code ignorowany;
  // The address and token are of no use after the stop. A failed removal does not change the exit
  // code.
  std::filesystem::remove(plik_administracji, ignorowany);
  return 0;
}

}  // namespace axo::rdzen
