#pragma once
// The bridge's messages, the same for every backend, and the handling of one call.
//
// A page sends a call as JSON text: {"id": <number>, "polecenie": <name>, "argumenty": {...}}.
// It is answered once with {"id": <the same>, "ok": true, "wynik": <JSON>} or
// {"id": ..., "ok": false, "blad": <text>}. Names starting with "okno:" are the calling window's
// own operations (through Aplikacja), names starting with "http:" the HTTP facility, every other
// name a command of the shell's table. The backend only carries the texts: it hands each call's
// text to `obsluz_wywolanie` on the event-loop thread and delivers the answer text it is given.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "lib/most/dyspozytor.hpp"
#include "lib/most/http_stron.hpp"

namespace axo {
class Aplikacja;
}

namespace axo::most {

// A call as read from its text. `blad` is set when the text is not a call; `id` is then "null".
struct WywolanieStrony {
  std::string id = "null";  // the page's call number as JSON text
  std::string nazwa;
  nlohmann::json argumenty;
  std::optional<std::string> blad;
};

WywolanieStrony odczytaj_wywolanie(std::string_view tekst);

std::string odpowiedz_sukces(std::string_view id, std::string_view wynik_json);
std::string odpowiedz_blad(std::string_view id, std::string_view tekst);

// The arguments of "http:wyslij" (url, metoda = GET, naglowki as [name, value] pairs, cialo as
// standard Base64), or the error text.
std::variant<ZadanieHttp, std::string> zadanie_http(const nlohmann::json& argumenty);

// The calling window's operation `nazwa` ("okno:minimalizuj", "okno:przelacz_maksymalizacje",
// "okno:zamknij", "okno:czy_zmaksymalizowane", "okno:przeciagnij" with `przycisk` 1–5) on the
// window `etykieta` of `aplikacja` (null: no application yet).
Odpowiedz operacja_okna(Aplikacja* aplikacja, std::string_view etykieta, std::string_view nazwa,
                        const nlohmann::json& argumenty);

// Where a call comes from and how its answer goes back.
struct NadawcaWywolania {
  std::uint64_t wlasciciel = 0;  // owner of the page's HTTP requests (one per bridged view)
  std::string etykieta;          // label of the calling window
  // Called once, on the event-loop thread, with the answer text.
  std::function<void(const std::string&)> odeslij;
};

// Handles one call. Event-loop thread only; `na_petli` moves a task to that thread (work done on
// other threads comes back through it).
void obsluz_wywolanie(std::string_view tekst, NadawcaWywolania nadawca,
                      const std::function<void(std::function<void()>)>& na_petli);

// Cancels every HTTP request of `wlasciciel` (its page went away).
void zapomnij_wlasciciela(std::uint64_t wlasciciel);

}  // namespace axo::most
