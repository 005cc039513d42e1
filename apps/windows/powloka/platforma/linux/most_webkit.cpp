#include "platforma/linux/most_webkit.hpp"

#include <gtk/gtk.h>
#include <sodium.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "lib/most/dyspozytor.hpp"
#include "lib/most/http_stron.hpp"
#include "lib/most/polecenia.hpp"
#include "lib/most/pula_watkow.hpp"
#include "platforma/aplikacja.hpp"

// How a call travels. The page (most.js, main script world) dispatches a DOM event
// "axo-most:wywolanie" whose detail is the call as JSON text. A relay script that runs in the
// isolated world "axo-most", injected into the top frame only and active only in documents of the
// app scheme, takes the event and posts the text to the reply handler "axoMost", which exists in
// that isolated world alone. The answer comes back to the relay as the handler's reply and is
// handed to the page as the event "axo-most:odpowiedz". A subframe cannot post to the handler:
// its isolated world has no relay and its main world cannot see isolated worlds. A document of
// another scheme loaded into the view gets a relay that does nothing, and every call is checked
// against the view's current URI on arrival as well.
//
// Shell events go the other way by evaluating one call of `window.__axoZdarzenie`, which most.js
// defines, in the page's main world.

namespace axo {

namespace {

constexpr const char* kSwiat = "axo-most";
constexpr const char* kKanal = "axoMost";
constexpr std::string_view kSchemat = "axo:";

// All JavaScript the shell injects into pages.
constexpr const char* kSkryptPosrednika = R"JS((() => {
  'use strict';
  if (location.protocol !== 'axo:') return;
  const kanal = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.axoMost;
  if (!kanal) return;
  const odeslij = (tekst) =>
      window.dispatchEvent(new CustomEvent('axo-most:odpowiedz', { detail: tekst }));
  window.addEventListener('axo-most:wywolanie', (zdarzenie) => {
    const tekst = zdarzenie.detail;
    if (typeof tekst !== 'string') return;
    zdarzenie.preventDefault();
    kanal.postMessage(tekst).then(odeslij, (blad) => {
      let id = null;
      try { id = JSON.parse(tekst).id; } catch (_) { /* no id to answer */ }
      odeslij(JSON.stringify({ id, ok: false, blad: String((blad && blad.message) || blad) }));
    });
  });
})();)JS";

std::string skrypt_zdarzenia(std::string_view nazwa_json, std::string_view dane_json) {
  return "window.__axoZdarzenie && window.__axoZdarzenie(" + std::string(nazwa_json) + ", " +
         std::string(dane_json) + ");";
}

// --- small RAII helpers -------------------------------------------------------------------

struct UsunGObject {
  void operator()(gpointer obiekt) const { g_object_unref(obiekt); }
};
template <typename T>
using GPtr = std::unique_ptr<T, UsunGObject>;

struct UsunGFree {
  void operator()(gpointer w) const { g_free(w); }
};
using GTekst = std::unique_ptr<char, UsunGFree>;

struct UsunOdpowiedz {
  void operator()(WebKitScriptMessageReply* o) const { webkit_script_message_reply_unref(o); }
};
using Odpowiedz = std::unique_ptr<WebKitScriptMessageReply, UsunOdpowiedz>;

// Runs `funkcja` on the event-loop thread (at once when already there).
void na_petli(std::function<void()> funkcja) {
  auto wsk = std::make_unique<std::function<void()>>(std::move(funkcja));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer dane) -> gboolean {
        (*static_cast<std::function<void()>*>(dane))();
        return G_SOURCE_REMOVE;
      },
      wsk.release(),
      [](gpointer dane) {
        std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(dane));
      });
}

std::string base64(std::string_view bajty) {
  const auto dlugosc = sodium_base64_encoded_len(bajty.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string wynik(dlugosc, '\0');
  sodium_bin2base64(wynik.data(), dlugosc, reinterpret_cast<const unsigned char*>(bajty.data()),
                    bajty.size(), sodium_base64_VARIANT_ORIGINAL);
  wynik.resize(dlugosc - 1);
  return wynik;
}

std::optional<std::string> z_base64(std::string_view tekst) {
  std::string wynik(tekst.size() / 4 * 3 + 3, '\0');
  size_t dlugosc = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(wynik.data()), wynik.size(), tekst.data(),
                        tekst.size(), nullptr, &dlugosc, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  wynik.resize(dlugosc);
  return wynik;
}

// --- bridged views --------------------------------------------------------------------------

struct Most {
  std::uint64_t id = 0;
  std::string etykieta;
  GWeakRef widok;
  std::uint64_t pokolenie = 0;  // grows with every document the view commits
};

// Event-loop thread only.
std::map<std::uint64_t, std::unique_ptr<Most>>& mosty() {
  static std::map<std::uint64_t, std::unique_ptr<Most>> wszystkie;
  return wszystkie;
}

Most* znajdz_most(std::uint64_t id) {
  const auto it = mosty().find(id);
  return it == mosty().end() ? nullptr : it->second.get();
}

const most::Dyspozytor& dyspozytor() {
  static const most::Dyspozytor tablica = most::polecenia_powloki();
  return tablica;
}

// The pool and the HTTP facility live as long as the process: tasks and transfers may still be
// running when the process exits, and must not be waited for.
most::PulaWatkow& pula() {
  static auto* pula = std::make_unique<most::PulaWatkow>(2, 32).release();
  return *pula;
}

most::HttpStron& http() {
  static auto* http = std::make_unique<most::HttpStron>().release();
  return *http;
}

std::shared_ptr<Stan> stan_powloki() {
  auto* app = aplikacja();
  return app ? app->stan() : nullptr;
}

bool dokument_aplikacji(WebKitWebView* widok) {
  const char* uri = webkit_web_view_get_uri(widok);
  return uri != nullptr && std::string_view(uri).starts_with(kSchemat);
}

// A call waiting for its answer. Answered on the event-loop thread, and only while the view and
// the document that made the call are still there.
struct Oczekujace {
  std::uint64_t most = 0;
  std::uint64_t pokolenie = 0;
  std::string id = "null";  // the page's call number, as JSON text
  Odpowiedz odpowiedz;
  GPtr<JSCContext> kontekst;

  void wyslij(const std::string& tekst) const {
    const Most* m = znajdz_most(most);
    if (m == nullptr || m->pokolenie != pokolenie) return;
    GPtr<JSCValue> wartosc(jsc_value_new_string(kontekst.get(), tekst.c_str()));
    webkit_script_message_reply_return_value(odpowiedz.get(), wartosc.get());
  }

  void sukces(const std::string& wynik_json) const {
    wyslij("{\"id\":" + id + ",\"ok\":true,\"wynik\":" + wynik_json + "}");
  }

  void blad(const std::string& tekst) const {
    wyslij("{\"id\":" + id +
           ",\"ok\":false,\"blad\":" + most::do_tekstu(nlohmann::ordered_json(tekst)) + "}");
  }
};

// Shared between the event loop and the threads that produce the answer. The reply and the JS
// context may only be released on the event loop, so every hand-over to another thread moves the
// pointer on to the event loop instead of keeping a copy behind.
using WspolneOczekujace = std::shared_ptr<Oczekujace>;

// --- window operations ----------------------------------------------------------------------

GtkWindow* okno_widoku(WebKitWebView* widok) {
  GtkWidget* gora = gtk_widget_get_toplevel(GTK_WIDGET(widok));
  if (gora == nullptr || !gtk_widget_is_toplevel(gora) || !GTK_IS_WINDOW(gora)) return nullptr;
  return GTK_WINDOW(gora);
}

void operacja_okna(WebKitWebView* widok, std::string_view nazwa, const nlohmann::json& argumenty,
                   const Oczekujace& o) {
  GtkWindow* okno = okno_widoku(widok);
  if (okno == nullptr) {
    o.blad("Okno strony jest niedostępne");
    return;
  }
  if (nazwa == "okno:minimalizuj") {
    gtk_window_iconify(okno);
  } else if (nazwa == "okno:przelacz_maksymalizacje") {
    if (gtk_window_is_maximized(okno)) {
      gtk_window_unmaximize(okno);
    } else {
      gtk_window_maximize(okno);
    }
  } else if (nazwa == "okno:zamknij") {
    // The same close request as the window manager's button, so the shell's close hook decides
    // (the main window hides instead of closing). GTK delivers it from an idle callback.
    gtk_window_close(okno);
  } else if (nazwa == "okno:czy_zmaksymalizowane") {
    o.sukces(gtk_window_is_maximized(okno) ? "true" : "false");
    return;
  } else if (nazwa == "okno:przeciagnij") {
    const auto przycisk = argumenty.is_object() ? argumenty.find("przycisk") : argumenty.end();
    if (przycisk == argumenty.end() || !przycisk->is_number_integer() || *przycisk < 1 ||
        *przycisk > 5) {
      o.blad("operacja okno:przeciagnij: argument przycisk musi być numerem przycisku myszy (1–5)");
      return;
    }
    GdkDisplay* ekran = gtk_widget_get_display(GTK_WIDGET(okno));
    GdkDevice* wskaznik = gdk_seat_get_pointer(gdk_display_get_default_seat(ekran));
    gint x = 0;
    gint y = 0;
    gdk_device_get_position(wskaznik, nullptr, &x, &y);
    gtk_window_begin_move_drag(okno, przycisk->get<int>(), x, y, gtk_get_current_event_time());
  } else {
    o.blad("Nieznana operacja okna: " + std::string(nazwa));
    return;
  }
  o.sukces("null");
}

// --- HTTP facility ------------------------------------------------------------------------------

nlohmann::ordered_json naglowki_json(const most::Naglowki& naglowki) {
  auto wynik = nlohmann::ordered_json::array();
  for (const auto& [n, w] : naglowki) wynik.push_back({n, w});
  return wynik;
}

std::optional<std::uint64_t> id_zadania(const nlohmann::json& argumenty) {
  if (!argumenty.is_object()) return std::nullopt;
  const auto it = argumenty.find("id");
  if (it == argumenty.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

void operacja_http(const Most& m, std::string_view nazwa, const nlohmann::json& argumenty,
                   const WspolneOczekujace& o) {
  if (nazwa == "http:wyslij") {
    const auto stan = stan_powloki();
    if (!stan) {
      o->blad("Powłoka nie jest jeszcze gotowa");
      return;
    }
    std::string adres;
    {
      std::lock_guard zamek(stan->ustawienia.blokada);
      adres = stan->ustawienia.wartosc.coreUrl;
    }
    most::ZadanieHttp z;
    try {
      z.url = argumenty.at("url").get<std::string>();
      z.metoda = argumenty.value("metoda", std::string("GET"));
      if (const auto n = argumenty.find("naglowki"); n != argumenty.end() && !n->is_null()) {
        for (const auto& para : *n) {
          z.naglowki.emplace_back(para.at(0).get<std::string>(), para.at(1).get<std::string>());
        }
      }
      if (const auto c = argumenty.find("cialo"); c != argumenty.end() && !c->is_null()) {
        auto bajty = z_base64(c->get<std::string>());
        if (!bajty) throw std::invalid_argument("cialo");
        z.cialo = std::move(*bajty);
      }
    } catch (const std::exception&) {
      o->blad("operacja http:wyslij: nieprawidłowe argumenty (url, metoda, naglowki, cialo)");
      return;
    }
    http().rozpocznij(m.id, std::move(z), adres,
                      [o](most::WynikHttp<most::OdpowiedzHttp> w) mutable {
                        na_petli([o = std::move(o), w = std::move(w)] {
                          if (const auto* blad = std::get_if<std::string>(&w)) {
                            o->blad(*blad);
                            return;
                          }
                          const auto& odp = std::get<most::OdpowiedzHttp>(w);
                          nlohmann::ordered_json wynik;
                          wynik["id"] = odp.id;
                          wynik["status"] = odp.status;
                          wynik["naglowki"] = naglowki_json(odp.naglowki);
                          wynik["cialo"] = odp.ma_cialo;
                          o->sukces(most::do_tekstu(wynik));
                        });
                      });
  } else if (nazwa == "http:czytaj") {
    const auto id = id_zadania(argumenty);
    if (!id) {
      o->blad("operacja http:czytaj: brak argumentu id");
      return;
    }
    http().czytaj(m.id, *id, [o](most::WynikHttp<most::KawalekHttp> w) mutable {
      na_petli([o = std::move(o), w = std::move(w)] {
        if (const auto* blad = std::get_if<std::string>(&w)) {
          o->blad(*blad);
          return;
        }
        const auto& k = std::get<most::KawalekHttp>(w);
        nlohmann::ordered_json wynik;
        wynik["bajty"] = base64(k.bajty);
        wynik["koniec"] = k.koniec;
        o->sukces(most::do_tekstu(wynik));
      });
    });
  } else if (nazwa == "http:anuluj") {
    if (const auto id = id_zadania(argumenty)) http().anuluj(m.id, *id);
    o->sukces("null");
  } else {
    o->blad("Nieznana operacja HTTP: " + std::string(nazwa));
  }
}

// --- commands -------------------------------------------------------------------------------

void polecenie(const Most& m, std::string_view nazwa, const nlohmann::json& argumenty,
               const WspolneOczekujace& o) {
  auto przygotowane = dyspozytor().przygotuj(nazwa, argumenty);
  if (const auto* blad = std::get_if<std::string>(&przygotowane)) {
    o->blad(*blad);
    return;
  }
  auto stan = stan_powloki();
  if (!stan) {
    o->blad("Powłoka nie jest jeszcze gotowa");
    return;
  }
  auto wywolanie = std::get<most::Wywolanie>(std::move(przygotowane));
  if (wywolanie.watek() == most::Watek::petla) {
    most::Kontekst k{*stan, m.etykieta};
    const auto odp = wywolanie.wykonaj(k);
    odp.sukces ? o->sukces(odp.tresc) : o->blad(odp.tresc);
    return;
  }
  pula().zlec([o, stan, wywolanie = std::move(wywolanie), etykieta = m.etykieta]() mutable {
    most::Kontekst k{*stan, etykieta};
    auto odp = wywolanie.wykonaj(k);
    na_petli([o = std::move(o), odp = std::move(odp)] {
      odp.sukces ? o->sukces(odp.tresc) : o->blad(odp.tresc);
    });
  });
}

gboolean na_wiadomosc(WebKitUserContentManager*, JSCValue* wartosc,
                      WebKitScriptMessageReply* odpowiedz, gpointer dane) {
  const auto id_mostu = static_cast<std::uint64_t>(GPOINTER_TO_SIZE(dane));
  Most* m = znajdz_most(id_mostu);
  GPtr<WebKitWebView> widok(m ? static_cast<WebKitWebView*>(g_weak_ref_get(&m->widok)) : nullptr);
  if (!widok || !dokument_aplikacji(widok.get())) {
    webkit_script_message_reply_return_error_message(
        odpowiedz, "Polecenia powłoki są dostępne tylko dla stron aplikacji");
    return TRUE;
  }
  auto o = std::make_shared<Oczekujace>();
  o->most = m->id;
  o->pokolenie = m->pokolenie;
  o->odpowiedz.reset(webkit_script_message_reply_ref(odpowiedz));
  o->kontekst.reset(JSC_CONTEXT(g_object_ref(jsc_value_get_context(wartosc))));

  if (!jsc_value_is_string(wartosc)) {
    o->blad("Nieprawidłowe wywołanie mostu");
    return TRUE;
  }
  GTekst tekst(jsc_value_to_string(wartosc));
  const auto wiadomosc = nlohmann::json::parse(tekst ? tekst.get() : "", nullptr, false);
  if (!wiadomosc.is_object() || !wiadomosc.contains("polecenie") ||
      !wiadomosc["polecenie"].is_string()) {
    o->blad("Nieprawidłowe wywołanie mostu");
    return TRUE;
  }
  if (const auto id = wiadomosc.find("id"); id != wiadomosc.end() && id->is_number()) {
    o->id = id->dump();
  }
  const auto nazwa = wiadomosc["polecenie"].get<std::string>();
  const auto argumenty = wiadomosc.value("argumenty", nlohmann::json());

  try {
    if (nazwa.starts_with("okno:")) {
      operacja_okna(widok.get(), nazwa, argumenty, *o);
    } else if (nazwa.starts_with("http:")) {
      operacja_http(*m, nazwa, argumenty, o);
    } else {
      polecenie(*m, nazwa, argumenty, o);
    }
  } catch (const std::exception& blad) {
    o->blad(std::string("Błąd mostu: ") + blad.what());
  }
  return TRUE;
}

void odlacz(std::uint64_t id) {
  http().anuluj_wlasciciela(id);
  if (auto it = mosty().find(id); it != mosty().end()) {
    g_weak_ref_clear(&it->second->widok);
    mosty().erase(it);
  }
}

}  // namespace

void podlacz_most(WebKitWebView* widok, const std::string& etykieta) {
  static std::uint64_t nastepny = 1;
  WebKitUserContentManager* menedzer = webkit_web_view_get_user_content_manager(widok);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(menedzer, kKanal,
                                                                              kSwiat)) {
    g_warning("most: widok %s ma już most (wspólny menedżer treści?)", etykieta.c_str());
    return;
  }
  const std::uint64_t id = nastepny++;
  auto m = std::make_unique<Most>();
  m->id = id;
  m->etykieta = etykieta;
  g_weak_ref_init(&m->widok, widok);
  mosty().emplace(id, std::move(m));

  WebKitUserScript* skrypt = webkit_user_script_new_for_world(
      kSkryptPosrednika, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kSwiat, nullptr, nullptr);
  webkit_user_content_manager_add_script(menedzer, skrypt);
  webkit_user_script_unref(skrypt);

  const auto dane = GSIZE_TO_POINTER(static_cast<gsize>(id));
  g_signal_connect(menedzer, "script-message-with-reply-received::axoMost",
                   G_CALLBACK(na_wiadomosc), dane);
  // A new document starts without requests; answers meant for the old one are dropped.
  g_signal_connect(widok, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent zdarzenie, gpointer d) {
                     if (zdarzenie != WEBKIT_LOAD_COMMITTED) return;
                     const auto id = static_cast<std::uint64_t>(GPOINTER_TO_SIZE(d));
                     if (Most* m = znajdz_most(id)) {
                       ++m->pokolenie;
                       http().anuluj_wlasciciela(id);
                     }
                   }),
                   dane);
  g_signal_connect(widok, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                     odlacz(static_cast<std::uint64_t>(GPOINTER_TO_SIZE(d)));
                   }),
                   dane);
}

void wyslij_zdarzenie_do_strony(WebKitWebView* widok, std::string_view nazwa,
                                std::string_view dane_json) {
  if (widok == nullptr || !dokument_aplikacji(widok)) return;
  const auto dane = nlohmann::json::parse(dane_json, nullptr, false);
  if (dane.is_discarded()) {
    g_warning("most: zdarzenie %.*s ma niepoprawne dane JSON", static_cast<int>(nazwa.size()),
              nazwa.data());
    return;
  }
  const auto skrypt =
      skrypt_zdarzenia(most::do_tekstu(nlohmann::ordered_json(std::string(nazwa))),
                       dane.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  webkit_web_view_evaluate_javascript(widok, skrypt.c_str(), static_cast<gssize>(skrypt.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace axo
