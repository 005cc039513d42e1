/*
 * Runs the two kinds of long-lived client connection: a WebSocket that proves its device key by a
 * signed challenge, and an event stream whose device id the caller passes in. Both sessions join
 * the bus as an Odbiorca. dostarcz and zamknij post to the stream's executor, where a bounded
 * queue is filled and pisz sends one element at a time. Flags and queues have no mutex, so that
 * executor must run its handlers one at a time. Pending handlers hold shared pointers and so keep
 * a session alive, until zakoncz detaches it and closes the socket.
 */
#include "serwer/kanaly.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <variant>

#include "serwer/narzedzia.hpp"

namespace axo::rdzen {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using error_code = boost::system::error_code;

// Gives nullopt for an unknown id, while a revoked device still comes back with odwolane set, so
// the caller can tell the two apart. The statement is declared after the lock and is therefore
// destroyed before the lock is released.
std::optional<KluczUrzadzenia> klucz_urzadzenia(Baza& baza, const std::string& urzadzenie) {
  std::lock_guard zamek(baza.blokada());
  auto z = baza.przygotuj("SELECT klucz_publiczny, poziom, odwolano FROM urzadzenia WHERE id = ?");
  z.wiaz(1, urzadzenie);
  if (!z.krok()) return std::nullopt;
  // Any non-null odwolano counts as revoked; its value is not read.
  return KluczUrzadzenia{z.tekst(0), z.tekst(1), !z.pusta(2)};
}

namespace {

Koperta puls() {
  return std::make_shared<const std::string>(
      zbuduj_koperte("system.heartbeat", nlohmann::json::object(), std::nullopt));
}

// The resume position of an auth.response: payload.lastEventId, else a top-level one; a
// whole number or its decimal text.
std::optional<std::int64_t> pozycja_wznowienia(const nlohmann::json& ramka) {
  const nlohmann::json* wartosc = nullptr;
  // A lastEventId inside payload wins even when it is unusable: with "x" there and 5 at the top
  // level the result is nullopt, not 5.
  if (auto p = ramka.find("payload");
      p != ramka.end() && p->is_object() && p->contains("lastEventId")) {
    wartosc = &(*p)["lastEventId"];
  } else if (auto t = ramka.find("lastEventId"); t != ramka.end()) {
    wartosc = &*t;
  }
  if (!wartosc) return std::nullopt;
  if (wartosc->is_number_unsigned())
    return static_cast<std::int64_t>(wartosc->get<std::uint64_t>());
  // Negative numbers fall through to nullopt, and so do fractions, which are not integers to the
  // parser.
  if (wartosc->is_number_integer() && wartosc->get<std::int64_t>() >= 0) {
    return wartosc->get<std::int64_t>();
  }
  if (wartosc->is_string()) {
    const auto& t = wartosc->get_ref<const std::string&>();
    // Eighteen digits at most keep the value below 10^18, which fits 64 bits, so stoll cannot
    // throw for range; the digit check rules out signs and spaces. "42" gives 42, "-1" gives
    // nullopt.
    if (t.empty() || t.size() > 18) return std::nullopt;
    for (const char z : t) {
      if (z < '0' || z > '9') return std::nullopt;
    }
    return std::stoll(t);
  }
  return std::nullopt;
}

// A queue element that ends the WebSocket. powod has to fit the 123 bytes a close frame leaves for
// its reason, and Polish letters take two bytes each in UTF-8.
struct Zamkniecie {
  std::uint16_t kod;
  std::string powod;
};

// A session moves from challenge to ready (gotowa_), to closing (zamykanie_), to finished
// (zakonczona_). It must be owned by a shared_ptr before przyjmij runs, because the handlers are
// bound through shared_from_this.
class SesjaWs : public Odbiorca, public std::enable_shared_from_this<SesjaWs> {
 public:
  SesjaWs(beast::tcp_stream&& strumien, Kontekst& k, std::shared_ptr<BiletPolaczenia> bilet)
      : ws_(std::move(strumien)),
        k_(k),
        bilet_(std::move(bilet)),
        puls_(ws_.get_executor()),
        termin_(ws_.get_executor()) {}

  void przyjmij(http::request<http::string_body>&& zadanie) {
    // The WebSocket layer brings its own timeouts, and the TCP stream's timer left over from HTTP
    // would cut the session off in the middle.
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& odp) {
      odp.set(http::field::server, "kelvra-axo-rdzen-lokalny");
      odp.set(http::field::date, data_http(teraz_sekundy()));
    }));
    ws_.read_message_max(k_.limity.maks_ramka_ws);
    // Kept as a member so that the request outlives this call while the handshake is running.
    zadanie_ = std::move(zadanie);
    ws_.async_accept(zadanie_, beast::bind_front_handler(&SesjaWs::przyjeto, shared_from_this()));
  }

  // May be called from another thread: nothing of the session is touched here except through the
  // posted handler, and the captured pointer keeps the session alive until that handler has run.
  void dostarcz(Koperta koperta, std::optional<std::int64_t>) override {
    net::post(ws_.get_executor(),
              [ja = shared_from_this(), koperta = std::move(koperta)]() mutable {
                ja->kolejkuj(std::move(koperta));
              });
  }

  void zamknij(PowodZamkniecia powod) override {
    // 1012 is the answer to any reason other than the two tested below.
    Zamkniecie z{1012, "Rdzeń zamknął połączenie."};
    if (powod == PowodZamkniecia::odwolane) z = {4403, "Urządzenie odwołane."};
    if (powod == PowodZamkniecia::zatrzymanie) z = {1001, "Rdzeń kończy pracę."};
    net::post(ws_.get_executor(), [ja = shared_from_this(), z = std::move(z)]() mutable {
      ja->kolejkuj(std::move(z));
    });
  }

  const std::string& urzadzenie() const override { return urzadzenie_; }

 private:
  void przyjeto(error_code blad) {
    // Returning without starting a read or a timer drops the last shared pointer, which destroys
    // the session and gives its ticket back.
    if (blad) return;
    nonce_ = losowy_token(24);
    kolejkuj(std::make_shared<const std::string>(
        zbuduj_koperte("auth.challenge", {{"nonce", nonce_}}, std::nullopt)));
    termin_.expires_after(k_.limity.czas_uwierzytelnienia);
    termin_.async_wait([ja = shared_from_this()](error_code b) {
      // gotowa_ is tested as well as the error, since a timer that has already expired may have
      // its handler queued when cancel is called.
      if (!b && !ja->gotowa_) ja->kolejkuj(Zamkniecie{4401, "Brak odpowiedzi na wyzwanie."});
    });
    czytaj();
  }

  void czytaj() {
    bufor_.clear();
    ws_.async_read(bufor_, beast::bind_front_handler(&SesjaWs::przeczytano, shared_from_this()));
  }

  void przeczytano(error_code blad, std::size_t) {
    if (blad) {
      // Reached when the peer closes, the connection breaks or a message is over the limit; no new
      // read is started, so the loop ends here.
      zakoncz();
      return;
    }
    if (!gotowa_ && !zamykanie_) uwierzytelnij(beast::buffers_to_string(bufor_.data()));
    // Frames after readiness carry nothing the core acts on; reading keeps control frames going.
    czytaj();
  }

  // Checks one answer to the challenge. Frames of a wrong shape, unknown devices and bad
  // signatures close with 4401, a revoked device with 4403 and a database failure with 1011. On
  // success the session is marked ready and joins the bus.
  void uwierzytelnij(const std::string& tekst) {
    const auto ramka = nlohmann::json::parse(tekst, nullptr, false);
    const nlohmann::json* ladunek = nullptr;
    if (!ramka.is_discarded() && ramka.is_object() && ramka.value("type", "") == "auth.response") {
      if (auto p = ramka.find("payload"); p != ramka.end() && p->is_object()) ladunek = &*p;
    }
    if (!ladunek || !ladunek->contains("deviceId") || !(*ladunek)["deviceId"].is_string() ||
        !ladunek->contains("signature") || !(*ladunek)["signature"].is_string()) {
      kolejkuj(Zamkniecie{4401, "Nieprawidłowa odpowiedź na wyzwanie."});
      return;
    }
    const auto& urzadzenie = (*ladunek)["deviceId"].get_ref<const std::string&>();
    const auto& podpis = (*ladunek)["signature"].get_ref<const std::string&>();
    std::optional<KluczUrzadzenia> klucz;
    try {
      klucz = klucz_urzadzenia(k_.baza, urzadzenie);
    } catch (const std::exception&) {
      kolejkuj(Zamkniecie{1011, "Baza danych rdzenia jest niedostępna."});
      return;
    }
    // The signature covers the nonce together with the device id, so an answer made for another
    // connection's nonce does not match. Revocation is looked at only afterwards, so 4403 goes
    // only to a client that holds the key.
    if (!klucz || !podpis_poprawny(tekst_wyzwania(nonce_, urzadzenie), podpis, klucz->klucz)) {
      kolejkuj(Zamkniecie{4401, "Wyzwanie odrzucone."});
      return;
    }
    if (klucz->odwolane) {
      kolejkuj(Zamkniecie{4403, "Urządzenie odwołane."});
      return;
    }
    urzadzenie_ = urzadzenie;
    // Set before joining the bus, so the deadline no longer closes the session and later frames
    // are not taken as answers.
    gotowa_ = true;
    termin_.cancel();
    try {
      k_.baza.wykonaj("UPDATE urzadzenia SET ostatnio = ? WHERE id = ?",
                      {teraz_sekundy(), urzadzenie_});
      k_.szyna.podlacz(shared_from_this(), pozycja_wznowienia(ramka));
    } catch (const std::exception&) {
      kolejkuj(Zamkniecie{1011, "Baza danych rdzenia jest niedostępna."});
      return;
    }
    planuj_puls();
  }

  void planuj_puls() {
    puls_.expires_after(k_.limity.puls);
    puls_.async_wait([ja = shared_from_this()](error_code b) {
      if (b || ja->zamykanie_ || ja->zakonczona_) return;
      ja->kolejkuj(puls());
      ja->planuj_puls();
    });
  }

  // Single entry to the queue for envelopes and closes. With a limit of 4096 and 4096 elements
  // waiting, the next envelope is replaced by a 1013 close and the waiting ones are dropped; the
  // one being written is not counted.
  void kolejkuj(std::variant<Koperta, Zamkniecie> element) {
    if (zamykanie_ || zakonczona_) return;
    if (std::holds_alternative<Zamkniecie>(element)) {
      // A close goes ahead of events still waiting: the client resumes from its position.
      kolejka_.clear();
    } else if (kolejka_.size() >= k_.limity.maks_kolejka) {
      element = Zamkniecie{1013, "Odbiorca nie nadąża za zdarzeniami."};
      kolejka_.clear();
    }
    kolejka_.push_back(std::move(element));
    // While a write is running its completion calls pisz again, so starting another here would
    // overlap two writes on one stream.
    if (!pisze_) pisz();
  }

  void pisz() {
    if (kolejka_.empty() || zakonczona_) {
      pisze_ = false;
      return;
    }
    pisze_ = true;
    if (auto* z = std::get_if<Zamkniecie>(&kolejka_.front())) {
      zamykanie_ = true;
      // Built before the queue is cleared, because z points into its front element.
      const websocket::close_reason powod(static_cast<websocket::close_code>(z->kod), z->powod);
      kolejka_.clear();
      ws_.async_close(powod, [ja = shared_from_this()](error_code) { ja->zakoncz(); });
      return;
    }
    // The member keeps the text alive until the write completes; the buffer given to async_write
    // only refers to it.
    biezaca_ = std::get<Koperta>(kolejka_.front());
    kolejka_.pop_front();
    ws_.text(true);
    ws_.async_write(net::buffer(*biezaca_), [ja = shared_from_this()](error_code b, std::size_t) {
      if (b) {
        ja->zakoncz();
        return;
      }
      ja->pisz();
    });
  }

  // Can be reached from the read, write and close handlers, so the first call does the work and
  // the rest return. Closing the socket makes pending operations complete with an error, which
  // releases their shared pointers.
  void zakoncz() {
    if (zakonczona_) return;
    zakonczona_ = true;
    puls_.cancel();
    termin_.cancel();
    kolejka_.clear();
    k_.szyna.odlacz(this);
    error_code ignorowany;
    beast::get_lowest_layer(ws_).socket().close(ignorowany);
  }

  websocket::stream<beast::tcp_stream> ws_;
  Kontekst& k_;
  // Never read: holding it keeps the connection counted until the session is destroyed.
  std::shared_ptr<BiletPolaczenia> bilet_;
  net::steady_timer puls_;
  net::steady_timer termin_;
  http::request<http::string_body> zadanie_;
  beast::flat_buffer bufor_;
  std::string nonce_;
  std::string urzadzenie_;
  std::deque<std::variant<Koperta, Zamkniecie>> kolejka_;
  Koperta biezaca_;
  bool pisze_ = false;
  bool gotowa_ = false;
  bool zamykanie_ = false;
  bool zakonczona_ = false;
};

// Writes an HTTP response with no known length as chunks, one per event. Its end has two steps:
// konczy_ stops new data while the queue drains, then zakonczony_ marks the closed socket.
class StrumienSse : public Odbiorca, public std::enable_shared_from_this<StrumienSse> {
 public:
  StrumienSse(beast::tcp_stream&& strumien, Kontekst& k, std::shared_ptr<BiletPolaczenia> bilet,
              std::string urzadzenie)
      : strumien_(std::move(strumien)),
        k_(k),
        bilet_(std::move(bilet)),
        urzadzenie_(std::move(urzadzenie)),
        puls_(strumien_.get_executor()) {}

  void start(std::optional<std::int64_t> ostatni) {
    strumien_.expires_never();
    std::string naglowek =
        "HTTP/1.1 200 OK\r\n"
        "Server: kelvra-axo-rdzen-lokalny\r\n"
        "Date: " +
        data_http(teraz_sekundy()) +
        "\r\n"
        "Content-Type: text/event-stream; charset=utf-8\r\n"
        "Cache-Control: no-store\r\n"
        "X-Accel-Buffering: no\r\n"
        "Transfer-Encoding: chunked\r\n"
        "Connection: close\r\n\r\n";
    // Queued before joining the bus so that the response headers precede every event.
    kolejkuj_surowe(std::move(naglowek));
    k_.szyna.podlacz(shared_from_this(), ostatni);
    planuj_puls();
    czytaj();
  }

  void dostarcz(Koperta koperta, std::optional<std::int64_t> seq) override {
    net::post(strumien_.get_executor(), [ja = shared_from_this(), koperta = std::move(koperta),
                                         seq]() { ja->kolejkuj_zdarzenie(*koperta, seq); });
  }

  void zamknij(PowodZamkniecia powod) override {
    net::post(strumien_.get_executor(), [ja = shared_from_this(), powod]() {
      if (powod == PowodZamkniecia::odwolane) {
        ja->kolejkuj_zdarzenie(
            zbuduj_koperte("error",
                           {{"code", "E_DEVICE_REVOKED"},
                            {"message", "Dostęp tego urządzenia został odwołany."}},
                           std::nullopt),
            std::nullopt);
      }
      // The zero-length chunk ends the response. It must be queued before konczy_ is set, since
      // kolejkuj_surowe refuses data afterwards. Events already waiting are still sent ahead of
      // it.
      ja->kolejkuj_surowe("0\r\n\r\n");
      ja->konczy_ = true;
    });
  }

  const std::string& urzadzenie() const override { return urzadzenie_; }

 private:
  // Wraps one event in one chunk. With seq 7 and envelope {} the block is "id: 7\n" (6 bytes) plus
  // "data: {}\n\n" (10 bytes), so the size line reads "10", hexadecimal for 16. The envelope must
  // be a single line, as a line break would end the data field.
  void kolejkuj_zdarzenie(const std::string& koperta, std::optional<std::int64_t> seq) {
    std::string blok;
    // Heartbeats and the revocation error have no number and send no id, so the client's last
    // event id stays at the last numbered event.
    if (seq) blok += "id: " + std::to_string(*seq) + "\n";
    blok += "data: " + koperta + "\n\n";
    char dlugosc[20];
    std::snprintf(dlugosc, sizeof dlugosc, "%zx\r\n", blok.size());
    kolejkuj_surowe(dlugosc + blok + "\r\n");
  }

  void kolejkuj_surowe(std::string dane) {
    if (konczy_ || zakonczony_) return;
    // A reader that is too slow loses the waiting events and gets the final chunk instead. The
    // chunk being written sits in biezace_ and is finished whole, so the framing stays valid.
    if (kolejka_.size() >= k_.limity.maks_kolejka) {
      kolejka_.clear();
      konczy_ = true;
      dane = "0\r\n\r\n";
    }
    kolejka_.push_back(std::move(dane));
    if (!pisze_) pisz();
  }

  void pisz() {
    if (zakonczony_) return;
    if (kolejka_.empty()) {
      pisze_ = false;
      // The socket closes only once the final chunk has been written.
      if (konczy_) zakoncz();
      return;
    }
    pisze_ = true;
    biezace_ = std::move(kolejka_.front());
    kolejka_.pop_front();
    net::async_write(strumien_, net::buffer(biezace_),
                     [ja = shared_from_this()](error_code b, std::size_t) {
                       if (b) {
                         ja->zakoncz();
                         return;
                       }
                       ja->pisz();
                     });
  }

  void planuj_puls() {
    puls_.expires_after(k_.limity.puls);
    puls_.async_wait([ja = shared_from_this()](error_code b) {
      if (b || ja->konczy_ || ja->zakonczony_) return;
      ja->kolejkuj_zdarzenie(*puls(), std::nullopt);
      ja->planuj_puls();
    });
  }

  // The client sends nothing more; reading only notices when it goes away.
  void czytaj() {
    strumien_.async_read_some(net::buffer(smieci_),
                              [ja = shared_from_this()](error_code b, std::size_t) {
                                if (b) {
                                  ja->zakoncz();
                                  return;
                                }
                                ja->czytaj();
                              });
  }

  void zakoncz() {
    if (zakonczony_) return;
    zakonczony_ = true;
    puls_.cancel();
    kolejka_.clear();
    k_.szyna.odlacz(this);
    error_code ignorowany;
    strumien_.socket().shutdown(net::ip::tcp::socket::shutdown_both, ignorowany);
    strumien_.socket().close(ignorowany);
  }

  beast::tcp_stream strumien_;
  Kontekst& k_;
  std::shared_ptr<BiletPolaczenia> bilet_;
  std::string urzadzenie_;
  net::steady_timer puls_;
  std::deque<std::string> kolejka_;
  std::string biezace_;
  std::array<char, 512> smieci_{};
  bool pisze_ = false;
  bool konczy_ = false;
  bool zakonczony_ = false;
};

}  // namespace

void uruchom_sesje_ws(beast::tcp_stream&& strumien, http::request<http::string_body>&& zadanie,
                      Kontekst& k, std::shared_ptr<BiletPolaczenia> bilet) {
  // The local pointer goes away on return; from then on the pending handlers own the session.
  auto sesja = std::make_shared<SesjaWs>(std::move(strumien), k, std::move(bilet));
  sesja->przyjmij(std::move(zadanie));
}

void uruchom_strumien_sse(beast::tcp_stream&& strumien, Kontekst& k,
                          std::shared_ptr<BiletPolaczenia> bilet, std::string urzadzenie,
                          std::optional<std::int64_t> ostatni) {
  auto sesja = std::make_shared<StrumienSse>(std::move(strumien), k, std::move(bilet),
                                             std::move(urzadzenie));
  sesja->start(ostatni);
}

}  // namespace axo::rdzen
