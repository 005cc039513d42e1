/*
 * Turns a page's call from JSON text into an answer text. obsluz_wywolanie parses the text, wraps
 * the sender in a shared Odpowiadajacy and picks a route by name prefix: window operations run at
 * once, HTTP operations start, continue or cancel a transfer, and other names go through the
 * command table. Table commands run either directly on the event loop or in the thread pool.
 * Results from a pool thread or the HTTP facility come back through na_petli before they are sent.
 * The table, pool and HTTP facility are created on first use and shared by all calls.
 */
#include "lib/most/protokol.hpp"

#include <memory>
#include <mutex>
#include <utility>

#include "klucz/kryptografia.hpp"
#include "lib/most/polecenia.hpp"
#include "lib/most/pula_watkow.hpp"
#include "platforma/aplikacja.hpp"

namespace axo::most {

namespace {

const Dyspozytor& dyspozytor() {
  static const Dyspozytor tablica = polecenia_powloki();
  return tablica;
}

// The pool and the HTTP facility live as long as the process: tasks and transfers may still be
// running when the process exits, and must not be waited for.
PulaWatkow& pula() {
  // release() gives up ownership, so the pool's destructor, which joins the worker threads, does
  // not run at exit. The pool starts with two threads and may grow to 32.
  static auto* pula = std::make_unique<PulaWatkow>(2, 32).release();
  return *pula;
}

HttpStron& http() {
  static auto* http = std::make_unique<HttpStron>().release();
  return *http;
}

// Gives null both before an application exists and when it has no state; callers then answer with
// kNiegotowa. The shared pointer keeps the state alive for as long as the caller holds it.
std::shared_ptr<Stan> stan_powloki() {
  auto* app = aplikacja();
  return app ? app->stan() : nullptr;
}

constexpr std::string_view kNiegotowa = "Powłoka nie jest jeszcze gotowa";

// The answer of one call, sent once.
struct Odpowiadajacy {
  std::string id;
  std::function<void(const std::string&)> odeslij;

  void sukces(const std::string& wynik_json) const { odeslij(odpowiedz_sukces(id, wynik_json)); }
  void blad(std::string_view tekst) const { odeslij(odpowiedz_blad(id, tekst)); }
  void odpowiedz(const Odpowiedz& o) const { o.sukces ? sukces(o.tresc) : blad(o.tresc); }
};
// The backend's reply objects may only be released on the event loop, so a copy handed to
// another thread is moved on to the event loop with the result, never left behind.
using WspolnyOdpowiadajacy = std::shared_ptr<const Odpowiadajacy>;

using NaPetli = std::function<void(std::function<void()>)>;

nlohmann::ordered_json naglowki_json(const Naglowki& naglowki) {
  auto wynik = nlohmann::ordered_json::array();
  for (const auto& [n, w] : naglowki) wynik.push_back({n, w});
  return wynik;
}

std::optional<std::uint64_t> id_zadania(const nlohmann::json& argumenty) {
  // Only a non-negative integer passes: 7 is accepted, while -7, 7.0 and "7" are refused, so the
  // conversion below cannot wrap or round.
  if (!argumenty.is_object()) return std::nullopt;
  const auto it = argumenty.find("id");
  if (it == argumenty.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

void operacja_http(std::uint64_t wlasciciel, std::string_view nazwa,
                   const nlohmann::json& argumenty, const WspolnyOdpowiadajacy& o,
                   const NaPetli& na_petli) {
  if (nazwa == "http:wyslij") {
    const auto stan = stan_powloki();
    if (!stan) {
      o->blad(kNiegotowa);
      return;
    }
    std::string adres;
    {
      // The address is copied under the settings lock, which is released before the arguments are
      // read and the transfer starts, so the settings are not blocked meanwhile.
      std::lock_guard zamek(stan->ustawienia.blokada);
      adres = stan->ustawienia.wartosc.coreUrl;
    }
    auto zadanie = zadanie_http(argumenty);
    if (const auto* blad = std::get_if<std::string>(&zadanie)) {
      o->blad(*blad);
      return;
    }
    // The result becomes JSON inside the task given to na_petli, because the answer must be sent
    // on the event-loop thread. The variant holds either an error text or the response. The body's
    // bytes are not part of this answer: cialo only carries the ma_cialo flag, and http:czytaj
    // fetches the chunks.
    http().rozpocznij(wlasciciel, std::get<ZadanieHttp>(std::move(zadanie)), adres,
                      [o, na_petli](WynikHttp<OdpowiedzHttp> w) mutable {
                        na_petli([o = std::move(o), w = std::move(w)] {
                          if (const auto* blad = std::get_if<std::string>(&w)) {
                            o->blad(*blad);
                            return;
                          }
                          const auto& odp = std::get<OdpowiedzHttp>(w);
                          nlohmann::ordered_json wynik;
                          wynik["id"] = odp.id;
                          wynik["status"] = odp.status;
                          wynik["naglowki"] = naglowki_json(odp.naglowki);
                          wynik["cialo"] = odp.ma_cialo;
                          o->sukces(do_tekstu(wynik));
                        });
                      });
  } else if (nazwa == "http:czytaj") {
    const auto id = id_zadania(argumenty);
    if (!id) {
      o->blad("operacja http:czytaj: brak argumentu id");
      return;
    }
    http().czytaj(wlasciciel, *id, [o, na_petli](WynikHttp<KawalekHttp> w) mutable {
      na_petli([o = std::move(o), w = std::move(w)] {
        if (const auto* blad = std::get_if<std::string>(&w)) {
          o->blad(*blad);
          return;
        }
        const auto& k = std::get<KawalekHttp>(w);
        nlohmann::ordered_json wynik;
        // A JSON string cannot hold arbitrary bytes, so the chunk travels as Base64.
        wynik["bajty"] =
            base64({reinterpret_cast<const std::uint8_t*>(k.bajty.data()), k.bajty.size()});
        wynik["koniec"] = k.koniec;
        o->sukces(do_tekstu(wynik));
      });
    });
  } else if (nazwa == "http:anuluj") {
    // Cancelling without a usable id is not an error: nothing is cancelled and the page still gets
    // null.
    if (const auto id = id_zadania(argumenty)) http().anuluj(wlasciciel, *id);
    o->sukces("null");
  } else {
    o->blad("Nieznana operacja HTTP: " + std::string(nazwa));
  }
}

void polecenie(const std::string& etykieta, std::string_view nazwa, const nlohmann::json& argumenty,
               const WspolnyOdpowiadajacy& o, const NaPetli& na_petli) {
  // Preparation comes before the state check, so a call refused here gets its own error text even
  // while the shell is not ready.
  auto przygotowane = dyspozytor().przygotuj(nazwa, argumenty);
  if (const auto* blad = std::get_if<std::string>(&przygotowane)) {
    o->blad(*blad);
    return;
  }
  auto stan = stan_powloki();
  if (!stan) {
    o->blad(kNiegotowa);
    return;
  }
  auto wywolanie = std::get<Wywolanie>(std::move(przygotowane));
  if (wywolanie.watek() == Watek::petla) {
    Kontekst k{*stan, etykieta};
    o->odpowiedz(wywolanie.wykonaj(k));
    return;
  }
  // The task holds its own copies of the label and the shared state pointer, because polecenie may
  // have returned by the time it runs and Kontekst is built from both.
  pula().zlec([o, stan, wywolanie = std::move(wywolanie), etykieta, na_petli]() mutable {
    Kontekst k{*stan, etykieta};
    auto odp = wywolanie.wykonaj(k);
    na_petli([o = std::move(o), odp = std::move(odp)] { o->odpowiedz(odp); });
  });
}

}  // namespace

WywolanieStrony odczytaj_wywolanie(std::string_view tekst) {
  WywolanieStrony w;
  const auto wiadomosc = nlohmann::json::parse(tekst, nullptr, false);
  if (!wiadomosc.is_object() || !wiadomosc.contains("polecenie") ||
      !wiadomosc["polecenie"].is_string()) {
    w.blad = "Nieprawidłowe wywołanie mostu";
    return w;
  }
  // dump keeps the number as JSON text, so 7 becomes "7". A missing or non-number id leaves "null"
  // and the call still goes ahead.
  if (const auto id = wiadomosc.find("id"); id != wiadomosc.end() && id->is_number()) {
    w.id = id->dump();
  }
  w.nazwa = wiadomosc["polecenie"].get<std::string>();
  w.argumenty = wiadomosc.value("argumenty", nlohmann::json());
  return w;
}

// wynik_json is inserted as it is and must already be valid JSON: id 7 with the result null gives
// {"id":7,"ok":true,"wynik":null}.
std::string odpowiedz_sukces(std::string_view id, std::string_view wynik_json) {
  return "{\"id\":" + std::string(id) + ",\"ok\":true,\"wynik\":" + std::string(wynik_json) + "}";
}

std::string odpowiedz_blad(std::string_view id, std::string_view tekst) {
  return "{\"id\":" + std::string(id) +
         ",\"ok\":false,\"blad\":" + do_tekstu(nlohmann::ordered_json(std::string(tekst))) + "}";
}

// at, value and get throw on a missing url or a wrong type, and the single catch turns each case
// into the same error text. A null naglowki or cialo counts as absent, while a null metoda is
// refused.
std::variant<ZadanieHttp, std::string> zadanie_http(const nlohmann::json& argumenty) {
  ZadanieHttp z;
  try {
    z.url = argumenty.at("url").get<std::string>();
    z.metoda = argumenty.value("metoda", std::string("GET"));
    if (const auto n = argumenty.find("naglowki"); n != argumenty.end() && !n->is_null()) {
      for (const auto& para : *n) {
        z.naglowki.emplace_back(para.at(0).get<std::string>(), para.at(1).get<std::string>());
      }
    }
    if (const auto c = argumenty.find("cialo"); c != argumenty.end() && !c->is_null()) {
      const auto bajty = base64_dekoduj(c->get<std::string>());
      if (!bajty) throw std::invalid_argument("cialo");
      z.cialo = std::string(reinterpret_cast<const char*>(bajty->data()), bajty->size());
    }
  } catch (const std::exception&) {
    return std::string(
        "operacja http:wyslij: nieprawidłowe argumenty (url, metoda, naglowki, cialo)");
  }
  return z;
}

Odpowiedz operacja_okna(Aplikacja* aplikacja, std::string_view etykieta, std::string_view nazwa,
                        const nlohmann::json& argumenty) {
  // A window that is gone by now is Aplikacja's concern: operations do nothing, queries say no.
  if (aplikacja == nullptr) return {false, "Okno strony jest niedostępne"};
  if (nazwa == "okno:minimalizuj") {
    aplikacja->minimalizuj_okno(etykieta);
  } else if (nazwa == "okno:przelacz_maksymalizacje") {
    aplikacja->przelacz_maksymalizacje(etykieta);
  } else if (nazwa == "okno:zamknij") {
    aplikacja->zamknij_okno(etykieta);
  } else if (nazwa == "okno:czy_zmaksymalizowane") {
    return {true, aplikacja->czy_zmaksymalizowane(etykieta) ? "true" : "false"};
  } else if (nazwa == "okno:przeciagnij") {
    const auto przycisk = argumenty.is_object() ? argumenty.find("przycisk") : argumenty.end();
    // The tests run left to right, so the value is read only when it is present and an integer,
    // and its range is checked before the narrowing to int.
    if (przycisk == argumenty.end() || !przycisk->is_number_integer() || *przycisk < 1 ||
        *przycisk > 5) {
      return {
          false,
          "operacja okno:przeciagnij: argument przycisk musi być numerem przycisku myszy (1–5)"};
    }
    aplikacja->rozpocznij_przeciaganie(etykieta, przycisk->get<int>());
  } else {
    return {false, "Nieznana operacja okna: " + std::string(nazwa)};
  }
  return {true, "null"};
}

void obsluz_wywolanie(std::string_view tekst, NadawcaWywolania nadawca,
                      const std::function<void(std::function<void()>)>& na_petli) {
  WywolanieStrony w = odczytaj_wywolanie(tekst);
  // odeslij is moved out of nadawca here; from now on answers go only through o, while etykieta
  // and wlasciciel stay usable.
  auto o = std::make_shared<const Odpowiadajacy>(Odpowiadajacy{w.id, std::move(nadawca.odeslij)});
  if (w.blad) {
    o->blad(*w.blad);
    return;
  }
  try {
    // Names with a reserved prefix are checked against the bridge's own list first and never reach
    // the command table.
    if ((w.nazwa.starts_with("okno:") || w.nazwa.starts_with("http:")) &&
        !operacja_mostu_znana(w.nazwa)) {
      o->blad("Nieznane polecenie: " + w.nazwa);
    } else if (w.nazwa.starts_with("okno:")) {
      o->odpowiedz(operacja_okna(aplikacja(), nadawca.etykieta, w.nazwa, w.argumenty));
    } else if (w.nazwa.starts_with("http:")) {
      operacja_http(nadawca.wlasciciel, w.nazwa, w.argumenty, o, na_petli);
    } else {
      polecenie(nadawca.etykieta, w.nazwa, w.argumenty, o, na_petli);
    }
  } catch (const std::exception& blad) {
    o->blad(std::string("Błąd mostu: ") + blad.what());
  }
}

void zapomnij_wlasciciela(std::uint64_t wlasciciel) { http().anuluj_wlasciciela(wlasciciel); }

}  // namespace axo::most
