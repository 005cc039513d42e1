#include "platforma/linux/most_webkit.hpp"

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "lib/most/dyspozytor.hpp"
#include "lib/most/protokol.hpp"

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

bool dokument_aplikacji(WebKitWebView* widok) {
  const char* uri = webkit_web_view_get_uri(widok);
  return uri != nullptr && std::string_view(uri).starts_with(kSchemat);
}

// A call waiting for its answer. Answered on the event-loop thread, and only while the view and
// the document that made the call are still there. The reply and the JS context may only be
// released on the event loop; the bridge protocol moves every copy handed to another thread on
// to the event loop.
struct Oczekujace {
  std::uint64_t most = 0;
  std::uint64_t pokolenie = 0;
  Odpowiedz odpowiedz;
  GPtr<JSCContext> kontekst;

  void wyslij(const std::string& tekst) const {
    const Most* m = znajdz_most(most);
    if (m == nullptr || m->pokolenie != pokolenie) return;
    GPtr<JSCValue> wartosc(jsc_value_new_string(kontekst.get(), tekst.c_str()));
    webkit_script_message_reply_return_value(odpowiedz.get(), wartosc.get());
  }
};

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
    o->wyslij(most::odpowiedz_blad("null", "Nieprawidłowe wywołanie mostu"));
    return TRUE;
  }
  GTekst tekst(jsc_value_to_string(wartosc));
  most::obsluz_wywolanie(tekst ? tekst.get() : "",
                         {m->id, m->etykieta, [o](const std::string& odp) { o->wyslij(odp); }},
                         na_petli);
  return TRUE;
}

void odlacz(std::uint64_t id) {
  most::zapomnij_wlasciciela(id);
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
                       most::zapomnij_wlasciciela(id);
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
