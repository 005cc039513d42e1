/*
 * Serves one TCP connection at a time per session object: read a request, choose its path, write
 * the answer, then read again or close. Administrative connections accept commands with a token.
 * Others lead to a WebSocket or event stream, which takes the socket over, to device registration,
 * or to the route table after a signature check. Handler failures travel as exceptions and become
 * JSON errors in one place. Sessions share the Kontekst they were given, and each keeps itself
 * alive through the operation it is waiting for.
 */
#include "serwer/http.hpp"

#include <sodium.h>

#include <boost/asio/dispatch.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <iostream>

#include "serwer/kanaly.hpp"
#include "serwer/narzedzia.hpp"
#include "serwer/trasowanie.hpp"

namespace axo::rdzen {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using error_code = boost::system::error_code;

// Invalid UTF-8 in the message is replaced while the text is written; by default dump() would
// throw, and the error answer itself would fail.
std::string cialo_bledu(const std::string& kod, const std::string& wiadomosc) {
  return nlohmann::json{{"code", kod}, {"message", wiadomosc}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// Nesting is measured on the raw text before parsing, so a body that is too deep is refused
// without building its tree.
constexpr int kMaksGlebokoscJson = 64;
constexpr std::string_view kSciezkaZdarzen = "/api/zdarzenia";
constexpr std::string_view kSciezkaRejestracji = "/api/urzadzenia/rejestracja";

using Odp = http::response<http::string_body>;

// The fields are filled by position, so this order must follow the struct: timestamp, nonce,
// signature, device. A header that was not sent arrives as an empty string, and judging it is left
// to the code that checks signatures.
NaglowkiPodpisu naglowki_podpisu(const http::request<http::string_body>& z) {
  return {std::string(z["X-Axo-Timestamp"]), std::string(z["X-Axo-Nonce"]),
          std::string(z["X-Axo-Signature"]), std::string(z["X-Axo-Device"])};
}

// Owned by its own callbacks: each pending operation holds a shared_ptr, and when none is left the
// session, its socket and its ticket are released. Operations follow one another, with one read or
// write pending at a time, so the members need no lock.
class SesjaHttp : public std::enable_shared_from_this<SesjaHttp> {
 public:
  SesjaHttp(net::ip::tcp::socket&& gniazdo, Kontekst& k, bool administracyjna,
            std::shared_ptr<BiletPolaczenia> bilet)
      : strumien_(std::move(gniazdo)),
        k_(k),
        administracyjna_(administracyjna),
        bilet_(std::move(bilet)) {
    error_code blad;
    // The error-code overload is used because the client may already be gone, and the throwing one
    // would then fail the constructor. The sender is recorded as "?" in that case.
    const auto punkt = strumien_.socket().remote_endpoint(blad);
    nadawca_ = blad ? std::string("?") : punkt.address().to_string();
  }

  // Kept apart from the constructor because shared_from_this() works only once a shared_ptr owns
  // the object. The first read is dispatched to the stream's executor, where the later callbacks
  // run too.
  void start() {
    net::dispatch(strumien_.get_executor(),
                  beast::bind_front_handler(&SesjaHttp::czytaj, shared_from_this()));
  }

 private:
  void czytaj() {
    // A Beast parser handles one message, so each request gets a new one, and the limits must be
    // set again with it. bufor_ is kept, because it may already hold the start of the next
    // request.
    parser_.emplace();
    parser_->body_limit(k_.limity.maks_cialo);
    parser_->header_limit(static_cast<std::uint32_t>(k_.limity.maks_naglowki));
    // The deadline also covers the wait for a request on a kept connection. It is not renewed
    // before the answer is written, so it runs on through that write.
    strumien_.expires_after(k_.limity.bezczynnosc);
    http::async_read(strumien_, bufor_, *parser_,
                     beast::bind_front_handler(&SesjaHttp::przeczytano, shared_from_this()));
  }

  void przeczytano(error_code blad, std::size_t) {
    // Both limit errors belong to the same category as the general parse errors below, so they
    // must be tested first to get their own answers. The connection is not kept, because the
    // unread rest of the request would be taken for the next one.
    if (blad == http::error::body_limit) {
      wyslij_blad(413, "E_BAD_REQUEST", "Treść żądania jest za duża (najwyżej 1 MiB).", false);
      return;
    }
    if (blad == http::error::header_limit) {
      wyslij_blad(400, "E_BAD_REQUEST", "Nagłówki żądania są za duże.", false);
      return;
    }
    // bad_target serves here just to obtain the category of HTTP errors. The two exceptions mean
    // that the client closed the connection, between requests or in the middle of one, so they go
    // to the plain close below.
    if (blad && blad.category() == http::make_error_code(http::error::bad_target).category() &&
        blad != http::error::end_of_stream && blad != http::error::partial_message) {
      wyslij_blad(400, "E_BAD_REQUEST", "Nieprawidłowe żądanie HTTP.", false);
      return;
    }
    if (blad) {
      zamknij();
      return;
    }
    auto zadanie = parser_->release();
    // wykonaj already turns handler failures into answers; this catches what is thrown outside it,
    // such as while an answer is being prepared, so that it does not escape into the event loop.
    try {
      obsluz(std::move(zadanie));
    } catch (const std::exception& e) {
      std::cerr << "rdzeń: nieobsłużony błąd: " << e.what() << std::endl;
      wyslij_blad(500, "E_INTERNAL", "Wewnętrzny błąd rdzenia.", false);
    }
  }

  // The order of the tests is the routing rule: administration first, then the channel switch,
  // WebSocket, event stream, registration and finally the route table. For "/api/x?a=1" the path
  // is "/api/x" and the query "a=1", while cel keeps the whole target, because that is what the
  // signature checks receive.
  void obsluz(http::request<http::string_body>&& zadanie) {
    const std::string cel(zadanie.target());
    const auto znak_zapytania = cel.find('?');
    const std::string sciezka = cel.substr(0, znak_zapytania);
    const std::string zapytanie =
        znak_zapytania == std::string::npos ? std::string() : cel.substr(znak_zapytania + 1);
    const bool zachowaj = zadanie.keep_alive();
    if (sciezka.empty() || sciezka.front() != '/' || cel.find('#') != std::string::npos) {
      wyslij_blad(400, "E_BAD_REQUEST", "Nieprawidłowa ścieżka żądania.", false);
      return;
    }
    if (administracyjna_) {
      wyslij(administracja(zadanie, sciezka), zachowaj);
      return;
    }
    // Tested before the path and the signature, so with the channels off every upgrade request
    // gets 503, whatever its path. Ordinary requests carry on.
    if ((websocket::is_upgrade(zadanie) || sciezka == kSciezkaZdarzen) && !k_.kanaly_wlaczone) {
      wyslij_blad(503, "E_UNAVAILABLE", "Kanał zdarzeń jest wyłączony.", false);
      return;
    }
    if (websocket::is_upgrade(zadanie)) {
      if (sciezka != "/ws") {
        wyslij_blad(404, "E_NOT_FOUND", "Nie ma takiego kanału.", false);
        return;
      }
      // The deadline from czytaj would otherwise cut the long-lived connection. After the move
      // this session has no stream and starts nothing more, so it ends when this callback returns;
      // the ticket goes along with the connection.
      strumien_.expires_never();
      uruchom_sesje_ws(std::move(strumien_), std::move(zadanie), k_, std::move(bilet_));
      return;
    }
    if (sciezka == kSciezkaZdarzen) {
      strumien_zdarzen(zadanie, cel, zachowaj);
      return;
    }
    // Handled ahead of the route table because its signature headers go to zarejestruj and not to
    // the verifier of known devices. The raw target and body are passed on unparsed.
    if (sciezka == kSciezkaRejestracji) {
      if (zadanie.method() != http::verb::post) {
        wyslij_blad(405, "E_BAD_REQUEST", "Rejestracja przyjmuje tylko POST.", zachowaj, "POST");
        return;
      }
      wyslij(wykonaj([&] {
               Odpowiedz o;
               o.cialo = k_.rejestracja.zarejestruj(cel, zadanie.body(), naglowki_podpisu(zadanie),
                                                    nadawca_, teraz_sekundy());
               o.status = 201;
               return o;
             }),
             zachowaj);
      return;
    }
    wyslij(rest(zadanie, cel, sciezka, zapytanie), zachowaj);
  }

  // Runs a handler and turns its failures into error answers.
  template <typename F>
  Odpowiedz wykonaj(F&& f) {
    // Gives handler failures the same body shape as wyslij_blad, but returns the answer instead of
    // sending it, so the caller decides whether the connection is kept.
    auto blad = [](int status, std::string kod, std::string wiadomosc) {
      Odpowiedz o;
      o.status = status;
      o.cialo = {{"code", std::move(kod)}, {"message", std::move(wiadomosc)}};
      return o;
    };
    // The specific types must stand before std::exception, which would catch them all. The text of
    // a BladApi is meant for the client; database and unexpected errors go to stderr in detail,
    // and the client gets a general sentence.
    try {
      return f();
    } catch (const BladApi& e) {
      return blad(e.status, e.kod, e.what());
    } catch (const BladBazy& e) {
      std::cerr << "rdzeń: baza danych: " << e.what() << std::endl;
      return blad(503, "E_DATABASE_UNAVAILABLE", "Baza danych rdzenia jest niedostępna.");
    } catch (const nlohmann::json::exception&) {
      // Lets handlers read fields without checking each type first: a missing field read with
      // at(), or text where a number is expected, ends as a 400.
      return blad(400, "E_BAD_REQUEST", "Nieprawidłowe dane w treści żądania.");
    } catch (const std::exception& e) {
      std::cerr << "rdzeń: błąd obsługi: " << e.what() << std::endl;
      return blad(500, "E_INTERNAL", "Wewnętrzny błąd rdzenia.");
    }
  }

  // The order of checks decides what an unsigned caller learns. "/foo" with no route gets 404 at
  // once, but an unknown path under "/api/" goes through the signature check first, and 404 or 405
  // follows only for a verified device.
  Odpowiedz rest(const http::request<http::string_body>& zadanie, const std::string& cel,
                 const std::string& sciezka, const std::string& zapytanie) {
    return wykonaj([&]() -> Odpowiedz {
      const std::string metoda(zadanie.method_string());
      const auto dopasowanie = dopasuj(k_.trasy, metoda, sciezka);
      const bool bez_podpisu = dopasowanie.trasa && dopasowanie.trasa->bez_podpisu;
      if (!dopasowanie.sciezka_znana && !sciezka.starts_with("/api/")) {
        throw BladApi(404, "E_NOT_FOUND", "Nie ma takiego zasobu.");
      }
      Zadanie z;
      // The clock is read once, so the signature check and the handler work with the same moment.
      z.teraz = teraz_sekundy();
      // For a route without signatures the device and level stay empty. Such a route therefore
      // cannot also require full access, since the level test below would refuse every request.
      if (!bez_podpisu) {
        const auto tozsamosc =
            k_.weryfikator.sprawdz(metoda, cel, zadanie.body(), naglowki_podpisu(zadanie), z.teraz);
        z.urzadzenie = tozsamosc.urzadzenie;
        z.poziom = tozsamosc.poziom;
      }
      if (!dopasowanie.sciezka_znana) throw BladApi(404, "E_NOT_FOUND", "Nie ma takiego zasobu.");
      if (!dopasowanie.trasa) {
        // Odpowiedz has no place for headers, so the allowed methods reach wyslij through this
        // member.
        dozwolone_ = dopasowanie.dozwolone;
        throw BladApi(405, "E_BAD_REQUEST",
                      "Metoda " + metoda + " nie jest dozwolona dla tego zasobu.");
      }
      if (dopasowanie.bledne_kodowanie) {
        throw BladApi(400, "E_BAD_REQUEST", "Nieprawidłowe kodowanie ścieżki.");
      }
      if (dopasowanie.trasa->tylko_pelny_dostep && z.poziom != "full") {
        throw BladApi(403, "E_FORBIDDEN", "To działanie wymaga urządzenia z pełnym dostępem.");
      }
      auto parametry = rozbierz_zapytanie(zapytanie);
      if (!parametry) throw BladApi(400, "E_BAD_REQUEST", "Nieprawidłowe kodowanie zapytania.");
      z.metoda = metoda;
      z.sciezka = sciezka;
      z.zapytanie = std::move(*parametry);
      z.parametry = dopasowanie.parametry;
      z.surowe_cialo = zadanie.body();
      // A body that is empty or holds just whitespace leaves cialo null, so a handler that needs
      // data has to check for that.
      if (!przytnij(z.surowe_cialo).empty()) {
        if (!glebokosc_json_dopuszczalna(z.surowe_cialo, kMaksGlebokoscJson)) {
          throw BladApi(400, "E_BAD_REQUEST", "Dane JSON są zagnieżdżone zbyt głęboko.");
        }
        z.cialo = nlohmann::json::parse(z.surowe_cialo, nullptr, false);
        if (z.cialo.is_discarded()) {
          throw BladApi(400, "E_BAD_REQUEST", "Treść żądania nie jest poprawnym JSON.");
        }
      }
      // The handler runs synchronously in this callback, so a slow one occupies the thread until
      // it returns, and the next request on this connection is read after the answer is sent.
      return dopasowanie.trasa->obsluga(z);
    });
  }

  void strumien_zdarzen(const http::request<http::string_body>& zadanie, const std::string& cel,
                        bool zachowaj) {
    if (zadanie.method() != http::verb::get) {
      wyslij_blad(405, "E_BAD_REQUEST", "Strumień zdarzeń przyjmuje tylko GET.", zachowaj, "GET");
      return;
    }
    std::string urzadzenie;
    std::optional<std::int64_t> ostatni;
    const auto odpowiedz = wykonaj([&]() -> Odpowiedz {
      const auto tozsamosc = k_.weryfikator.sprawdz("GET", cel, zadanie.body(),
                                                    naglowki_podpisu(zadanie), teraz_sekundy());
      urzadzenie = tozsamosc.urzadzenie;
      const std::string pozycja = przytnij(std::string(zadanie["Last-Event-ID"]));
      if (!pozycja.empty()) {
        // Eighteen digits always fit in a signed 64-bit number, whose largest value has nineteen,
        // so the conversion below cannot overflow. Signs and spaces inside the value fail the
        // digit test.
        bool cyfry = pozycja.size() <= 18;
        for (const char c : pozycja) cyfry = cyfry && c >= '0' && c <= '9';
        if (!cyfry) throw BladApi(400, "E_BAD_REQUEST", "Nieprawidłowy nagłówek Last-Event-ID.");
        ostatni = std::stoll(pozycja);
      }
      return {};
    });
    if (urzadzenie.empty()) {
      wyslij(odpowiedz, zachowaj);
      return;
    }
    // The stream may stay quiet for a long time between events, so the read deadline is lifted
    // before the socket and the ticket are handed over.
    strumien_.expires_never();
    uruchom_strumien_sse(std::move(strumien_), k_, std::move(bilet_), urzadzenie, ostatni);
  }

  Odpowiedz administracja(const http::request<http::string_body>& zadanie,
                          const std::string& sciezka) {
    return wykonaj([&]() -> Odpowiedz {
      const std::string naglowek(zadanie[http::field::authorization]);
      const std::string oczekiwany = "Bearer " + k_.token_administracji;
      // The lengths are compared first because sodium_memcmp reads the given number of bytes from
      // both sides. It takes the same time wherever the difference lies, so the timing does not
      // show how much of the token matched.
      if (naglowek.size() != oczekiwany.size() ||
          sodium_memcmp(naglowek.data(), oczekiwany.data(), oczekiwany.size()) != 0) {
        throw BladApi(401, "E_UNAUTHORIZED", "Nieprawidłowy token administracyjny.");
      }
      if (zadanie.method() != http::verb::post) {
        throw BladApi(405, "E_BAD_REQUEST", "Administracja przyjmuje tylko POST.");
      }
      if (!glebokosc_json_dopuszczalna(zadanie.body(), kMaksGlebokoscJson)) {
        throw BladApi(400, "E_BAD_REQUEST", "Dane JSON są zagnieżdżone zbyt głęboko.");
      }
      // An empty body counts as an empty object, so commands without arguments can be called with
      // no body.
      auto cialo = zadanie.body().empty() ? nlohmann::json::object()
                                          : nlohmann::json::parse(zadanie.body(), nullptr, false);
      if (cialo.is_discarded() || !cialo.is_object()) {
        throw BladApi(400, "E_BAD_REQUEST", "Treść musi być obiektem JSON.");
      }
      const std::int64_t teraz = teraz_sekundy();
      Odpowiedz o;
      if (sciezka == "/admin/paruj") {
        // The default applies when the field is absent. A value of another type makes value()
        // throw, which wykonaj reports as 400.
        const std::string poziom = cialo.value("poziom", std::string("full"));
        const auto kod = utworz_kod_parowania(k_.baza, poziom, teraz);
        o.cialo = {
            {"kod", kod}, {"poziom", poziom}, {"wygasa", czas_iso(teraz + kWaznoscKoduSekundy)}};
      } else if (sciezka == "/admin/odwolaj") {
        const std::string urzadzenie = cialo.value("deviceId", std::string());
        // The device is revoked before its connections are closed, so one that reconnects at once
        // is already revoked. An unknown device gets 404 and no connection is touched.
        if (!odwolaj_urzadzenie(k_.baza, urzadzenie, teraz)) {
          throw BladApi(404, "E_NOT_FOUND", "Nie ma urządzenia " + urzadzenie + ".");
        }
        o.cialo = {{"deviceId", urzadzenie},
                   {"zamknietePolaczenia", k_.szyna.zamknij_urzadzenie(urzadzenie)}};
      } else if (sciezka == "/admin/zdarzenie") {
        // The type must be 1 to 64 bytes long. The tests run from left to right, so
        // get<std::string>() is reached only for text.
        const auto typ = cialo.find("type");
        if (typ == cialo.end() || !typ->is_string() || typ->get<std::string>().empty() ||
            typ->get<std::string>().size() > 64) {
          throw BladApi(400, "E_BAD_REQUEST", "Zdarzenie musi mieć pole type (tekst).");
        }
        nlohmann::json ladunek = nlohmann::json::object();
        // An absent or null payload is published as an empty object, so subscribers get an object
        // in every case.
        if (auto p = cialo.find("payload"); p != cialo.end() && !p->is_null()) {
          if (!p->is_object())
            throw BladApi(400, "E_BAD_REQUEST", "Pole payload musi być obiektem.");
          ladunek = *p;
        }
        o.cialo = {{"seq", k_.szyna.publikuj(typ->get<std::string>(), ladunek)}};
      } else if (sciezka == "/admin/zerwij") {
        // Closes the current connections but leaves the channel switch alone, so clients may
        // connect again straight away, unlike after "/admin/kanal" with false.
        o.cialo = {{"zamkniete", k_.szyna.zamknij_wszystkie(PowodZamkniecia::zerwane)}};
      } else if (sciezka == "/admin/kanal") {
        const auto wlaczony = cialo.find("wlaczony");
        if (wlaczony == cialo.end() || !wlaczony->is_boolean()) {
          throw BladApi(400, "E_BAD_REQUEST", "Pole wlaczony musi być wartością logiczną.");
        }
        // The switch is set before the connections are closed; in the other order a client could
        // reconnect in between and stay connected. Turning the channel on closes nothing and
        // reports 0.
        k_.kanaly_wlaczone = wlaczony->get<bool>();
        o.cialo = {{"wlaczony", wlaczony->get<bool>()},
                   {"zamkniete", wlaczony->get<bool>()
                                     ? 0
                                     : k_.szyna.zamknij_wszystkie(PowodZamkniecia::zerwane)}};
      } else if (sciezka == "/admin/nastepna-odpowiedz") {
        const std::string powod = cialo.value("reason", std::string());
        k_.rozmowy.ustaw_nastepne_zakonczenie(powod);
        o.cialo = {{"reason", powod}};
      } else {
        throw BladApi(404, "E_NOT_FOUND", "Nie ma takiego polecenia administracyjnego.");
      }
      return o;
    });
  }

  void wyslij_blad(int status, const std::string& kod, const std::string& wiadomosc, bool zachowaj,
                   const std::string& dozwolone = {}) {
    Odpowiedz o;
    o.status = status;
    o.cialo = {{"code", kod}, {"message", wiadomosc}};
    if (!dozwolone.empty()) dozwolone_ = dozwolone;
    wyslij(o, zachowaj);
  }

  // Every HTTP answer of the session leaves through here. It must be the last step of handling a
  // request, because its callback starts the next read or the close.
  void wyslij(const Odpowiedz& odpowiedz, bool zachowaj) {
    auto odp = std::make_shared<Odp>();
    odp->version(11);
    odp->result(static_cast<unsigned>(odpowiedz.status));
    odp->set(http::field::server, "kelvra-axo-rdzen-lokalny");
    odp->set(http::field::date, data_http(teraz_sekundy()));
    odp->set(http::field::cache_control, "no-store");
    odp->set("X-Content-Type-Options", "nosniff");
    if (!dozwolone_.empty()) odp->set(http::field::allow, dozwolone_);
    // Either field selects the raw form, so an empty file is still sent as a file when its type is
    // set. With both empty the JSON body is used.
    if (!odpowiedz.typ_tresci.empty() || !odpowiedz.surowa_tresc.empty()) {
      odp->set(http::field::content_type,
               odpowiedz.typ_tresci.empty() ? "application/octet-stream" : odpowiedz.typ_tresci);
      odp->body() = odpowiedz.surowa_tresc;
    } else {
      odp->set(http::field::content_type, "application/json; charset=utf-8");
      odp->body() = odpowiedz.cialo.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    if (odpowiedz.status == 429) odp->set(http::field::retry_after, "60");
    odp->keep_alive(zachowaj);
    // Computes Content-Length, so the body has to be final by this point.
    odp->prepare_payload();
    // Cleared so that the Allow header of one 405 does not appear on later answers over the same
    // connection.
    dozwolone_.clear();
    // async_write keeps just a reference to the message, so the session has to own it until the
    // callback runs.
    odpowiedz_ = odp;
    http::async_write(strumien_, *odp,
                      [ja = shared_from_this(), zachowaj](error_code blad, std::size_t) {
                        ja->odpowiedz_.reset();
                        if (blad || !zachowaj) {
                          ja->zamknij();
                          return;
                        }
                        ja->czytaj();
                      });
  }

  // Lingering close: after our half is shut, what the client still sends is read and dropped
  // for a moment, so that an early answer (413, 400) is not lost to a connection reset.
  void zamknij() {
    // The client may have closed its side already, so a failed shutdown is expected here and
    // changes nothing.
    error_code ignorowany;
    strumien_.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignorowany);
    // Set once for the whole drain and not renewed in wylewaj, so a client that keeps sending is
    // still cut off after two seconds.
    strumien_.expires_after(std::chrono::seconds(2));
    wylewaj();
  }

  // Repeats until the client closes, an error occurs or the deadline passes. Each read overwrites
  // the same buffer, since the data is not needed.
  void wylewaj() {
    strumien_.async_read_some(net::buffer(wylewka_),
                              [ja = shared_from_this()](error_code blad, std::size_t) {
                                if (blad) {
                                  ja->strumien_.close();
                                  return;
                                }
                                ja->wylewaj();
                              });
  }

  beast::tcp_stream strumien_;
  // Held by reference, so the context must outlive every session.
  Kontekst& k_;
  bool administracyjna_;
  // Released together with the session, unless it has moved on to a WebSocket or event stream.
  std::shared_ptr<BiletPolaczenia> bilet_;
  std::string nadawca_;
  beast::flat_buffer bufor_;
  // Optional so that it can be rebuilt in place for each request.
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<Odp> odpowiedz_;
  std::string dozwolone_;
  std::array<char, 16384> wylewka_{};
};

}  // namespace

// Returns without waiting for the connection. The temporary shared_ptr may go at the end of the
// statement, because start() has already stored another one in the queued callback.
void uruchom_sesje_http(net::ip::tcp::socket&& gniazdo, Kontekst& k, bool administracyjna,
                        std::shared_ptr<BiletPolaczenia> bilet) {
  std::make_shared<SesjaHttp>(std::move(gniazdo), k, administracyjna, std::move(bilet))->start();
}

}  // namespace axo::rdzen
