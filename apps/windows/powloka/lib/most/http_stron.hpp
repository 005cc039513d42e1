#pragma once
// The HTTP facility that pages use for their requests to the core.
//
// A request starts with its absolute URL, method, headers and body and is answered with the
// status and headers as soon as they arrive; the body is then pulled piece by piece, so an event
// stream can stay open for hours without the shell holding more than a bounded buffer. Each
// request runs libcurl on its own thread (an event stream would hold a pooled worker for its
// whole life); cancelling aborts the transfer. Only URLs under the core address the shell holds
// at the moment of the request are allowed, and redirects are not followed (a redirect to
// another host would escape that rule), the page sees the 3xx answer itself.
//
// Callbacks run on a transfer thread or on the caller's thread; the bridge moves them to the
// event loop. Each callback of a request is called exactly once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace axo::most {

using Naglowki = std::vector<std::pair<std::string, std::string>>;

struct ZadanieHttp {
  std::string url;
  std::string metoda = "GET";
  Naglowki naglowki;
  std::optional<std::string> cialo;  // raw bytes
};

struct OdpowiedzHttp {
  std::uint64_t id = 0;
  long status = 0;
  Naglowki naglowki;
  bool ma_cialo = true;  // false for 101, 103, 204, 205, 304 and answers to HEAD
};

struct KawalekHttp {
  std::string bajty;
  bool koniec = false;  // no more pieces after this one
};

// Failure texts are Polish and meant for the page.
template <typename T>
using WynikHttp = std::variant<T, std::string>;

// True when `url` is `adres_rdzenia` itself or lies under it (followed by "/", "?" or "#").
bool url_pod_adresem(std::string_view url, std::string_view adres_rdzenia);

// Statuses whose answers carry no body.
bool status_bez_ciala(long status);

class HttpStron {
 public:
  // Largest amount of body held for the page before the transfer waits for a read.
  static constexpr std::size_t kBufor = 1 << 20;

  HttpStron();
  ~HttpStron();  // cancels every request
  HttpStron(const HttpStron&) = delete;
  HttpStron& operator=(const HttpStron&) = delete;

  // Starts `zadanie` for the owner `wlasciciel` (a window's page). `adres_rdzenia` is the core
  // address to check the URL against. `gotowe` receives the status and headers, or the failure.
  void rozpocznij(std::uint64_t wlasciciel, ZadanieHttp zadanie, std::string_view adres_rdzenia,
                  std::function<void(WynikHttp<OdpowiedzHttp>)> gotowe);

  // Asks for the next piece of the body of request `id` of `wlasciciel`; `gotowe` receives it
  // once there is data, at the end, or on failure. One read at a time per request.
  void czytaj(std::uint64_t wlasciciel, std::uint64_t id,
              std::function<void(WynikHttp<KawalekHttp>)> gotowe);

  // Aborts request `id` of `wlasciciel` (other ids are ignored). A waiting read fails with
  // "Żądanie anulowane".
  void anuluj(std::uint64_t wlasciciel, std::uint64_t id);

  // Aborts every request of `wlasciciel`.
  void anuluj_wlasciciela(std::uint64_t wlasciciel);

  // How many requests are open (started, not yet read to the end or cancelled).
  std::size_t liczba_otwartych() const;

  struct Przesyl;
  struct Tabela;

 private:
  std::shared_ptr<Tabela> tabela_;
};

}  // namespace axo::most
