#include "platforma/linux/pierwsze_malowanie.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "lib/fazy_startu.hpp"

namespace axo::platforma {

namespace {

struct Pomiar {
  std::function<void()> po_pomiarze;
  gulong sygnal = 0;
};

// Waits for the element named by `element` (when given) to be in the document ("ekran"), then
// for two animation frames ("klatki").
constexpr const char* kDwieKlatki =
    "if (element) await new Promise(r => { if (document.querySelector(element)) return r(); "
    "const o = new MutationObserver(() => { if (document.querySelector(element)) { "
    "o.disconnect(); r(); } }); o.observe(document, {childList: true, subtree: true}); });"
    "performance.mark('axo:ekran');"
    "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(1))));"
    "performance.mark('axo:klatki');"
    "return 1;";

// Answers the page's phase marks ("axo:<name>" performance marks) as lines "<name> <nanoseconds
// since 1970>". A page that keeps a start timeline of its own (its first phase is "moduly") may
// paint its first screen before its start has ended ("sterownik"); its marks are taken once
// that phase is there, or after 10 s.
constexpr const char* kFazyStrony =
    "const jest = n => performance.getEntriesByName('axo:' + n, 'mark').length > 0;"
    "if (jest('moduly') && !jest('sterownik')) await new Promise(r => {"
    "const o = new PerformanceObserver(() => { if (jest('sterownik')) { o.disconnect(); r(); } });"
    "o.observe({type: 'mark'}); setTimeout(() => { o.disconnect(); r(); }, 10000); });"
    "return performance.getEntriesByType('mark').filter(m => m.name.startsWith('axo:'))"
    ".map(m => m.name.slice(4) + ' ' + BigInt(Math.round((performance.timeOrigin + m.startTime)"
    " * 1e3)) * 1000n).join('\\n');";

// Prints the page's marks, one phase line each.
void wypisz_fazy_strony(JSCValue* wartosc) {
  if (wartosc == nullptr || !jsc_value_is_string(wartosc)) return;
  gchar* tekst = jsc_value_to_string(wartosc);
  std::istringstream wiersze(tekst);
  g_free(tekst);
  std::string nazwa;
  long long ns = 0;
  while (wiersze >> nazwa >> ns) oznacz_faze(nazwa, ns);
}

void po_fazach_strony(GObject* zrodlo, GAsyncResult* wynik, gpointer dane) {
  std::unique_ptr<Pomiar> pomiar(static_cast<Pomiar*>(dane));
  JSCValue* wartosc = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(zrodlo),
                                                                            wynik, nullptr);
  wypisz_fazy_strony(wartosc);
  if (wartosc != nullptr) g_object_unref(wartosc);
  std::fflush(stdout);
  const char* tryb = std::getenv("AXO_POMIAR_STARTU");
  if (tryb != nullptr && std::strcmp(tryb, "zakoncz") == 0 && pomiar->po_pomiarze) {
    pomiar->po_pomiarze();
  }
}

void po_klatkach(GObject* zrodlo, GAsyncResult* wynik, gpointer dane) {
  auto* widok = WEBKIT_WEB_VIEW(zrodlo);
  JSCValue* wartosc = webkit_web_view_call_async_javascript_function_finish(widok, wynik, nullptr);
  const auto teraz = teraz_ns();
  if (wartosc != nullptr) g_object_unref(wartosc);
  oznacz_faze("malowanie", teraz);
  std::printf("pierwsze-malowanie %lld\n", static_cast<long long>(teraz));
  std::fflush(stdout);
  webkit_web_view_call_async_javascript_function(widok, kFazyStrony, -1, nullptr, "axo-pomiar",
                                                 nullptr, nullptr, &po_fazach_strony, dane);
}

void przy_ladowaniu(WebKitWebView* widok, WebKitLoadEvent zdarzenie, gpointer dane) {
  if (zdarzenie == WEBKIT_LOAD_COMMITTED) oznacz_faze("dokument-otrzymany");
  if (zdarzenie != WEBKIT_LOAD_FINISHED) return;
  oznacz_faze("dokument-zaladowany");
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

void mierz_pierwsze_malowanie(WebKitWebView* widok, std::function<void()> po_pomiarze) {
  auto pomiar = std::make_unique<Pomiar>();
  pomiar->po_pomiarze = std::move(po_pomiarze);
  Pomiar* wskaznik = pomiar.release();  // owned by the callbacks until the report
  wskaznik->sygnal = g_signal_connect(widok, "load-changed", G_CALLBACK(przy_ladowaniu), wskaznik);
}

}  // namespace axo::platforma
