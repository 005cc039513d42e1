#include "platforma/linux/pierwsze_malowanie.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace axo::platforma {

namespace {

struct Pomiar {
  std::function<void()> po_pomiarze;
  gulong sygnal = 0;
};

// Waits for the element named by `element` (when given) to be in the document, then for two
// animation frames.
constexpr const char* kDwieKlatki =
    "if (element) await new Promise(r => { if (document.querySelector(element)) return r(); "
    "const o = new MutationObserver(() => { if (document.querySelector(element)) { "
    "o.disconnect(); r(); } }); o.observe(document, {childList: true, subtree: true}); });"
    "return await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => "
    "r(1))));";

void po_klatkach(GObject* zrodlo, GAsyncResult* wynik, gpointer dane) {
  std::unique_ptr<Pomiar> pomiar(static_cast<Pomiar*>(dane));
  JSCValue* wartosc = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(zrodlo),
                                                                            wynik, nullptr);
  if (wartosc != nullptr) g_object_unref(wartosc);
  const auto teraz = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  std::printf("pierwsze-malowanie %lld\n", static_cast<long long>(teraz));
  std::fflush(stdout);
  const char* tryb = std::getenv("AXO_POMIAR_STARTU");
  if (tryb != nullptr && std::strcmp(tryb, "zakoncz") == 0 && pomiar->po_pomiarze) {
    pomiar->po_pomiarze();
  }
}

void przy_ladowaniu(WebKitWebView* widok, WebKitLoadEvent zdarzenie, gpointer dane) {
  if (zdarzenie != WEBKIT_LOAD_FINISHED) return;
  auto* pomiar = static_cast<Pomiar*>(dane);
  g_signal_handler_disconnect(widok, pomiar->sygnal);
  const char* element = std::getenv("AXO_POMIAR_ELEMENT");
  GVariantDict argumenty;
  g_variant_dict_init(&argumenty, nullptr);
  g_variant_dict_insert(&argumenty, "element", "s", element != nullptr ? element : "");
  webkit_web_view_call_async_javascript_function(widok, kDwieKlatki, -1,
                                                 g_variant_dict_end(&argumenty), "axo-pomiar",
                                                 nullptr, nullptr, &po_klatkach, pomiar);
}

}  // namespace

bool pomiar_startu_wlaczony() { return std::getenv("AXO_POMIAR_STARTU") != nullptr; }

void mierz_pierwsze_malowanie(WebKitWebView* widok, std::function<void()> po_pomiarze) {
  auto pomiar = std::make_unique<Pomiar>();
  pomiar->po_pomiarze = std::move(po_pomiarze);
  Pomiar* wskaznik = pomiar.release();  // owned by the callbacks until the report
  wskaznik->sygnal = g_signal_connect(widok, "load-changed", G_CALLBACK(przy_ladowaniu), wskaznik);
}

}  // namespace axo::platforma
