// Bridge round trips from a page: a web view loads an app-scheme page that calls, in alternating
// batches of 25, the no-op command `pusty` and `podpisz_tekst` through most.js, one call after
// the other, and times each batch with performance.now(). Prints one line "pusty <ms per call
// of each batch...>" and one "podpisz_tekst <...>".
//
// The key store is the in-memory one: after the first load the identity comes from the shell's
// cache in either case, so the figure is the signature and the bridge, not the keyring.
//
//   most_petla <katalog interfejsu> <liczba partii>

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "klucz/magazyn_pamieci.hpp"
#include "klucz/teksty_protokolu.hpp"
#include "klucz/tozsamosc.hpp"
#include "platforma/aplikacja.hpp"
#include "platforma/linux/autostart_xdg.hpp"
#include "platforma/linux/most_webkit.hpp"
#include "platforma/linux/schemat_aplikacji.hpp"

namespace {

// Times page-to-shell calls by standing up the smallest shell that can answer them. main fills a
// stub application with in-memory state, publishes it through a process-wide pointer, writes a
// throwaway page to a temporary directory and loads it in a web view with the bridge attached.
// When the load ends, a script runs inside the page, and its returned string comes back through an
// asynchronous callback into a Pomiar, which the hand-driven main loop watches. State, pointer and
// bridge must be in place before the load begins.
class AplikacjaPomiaru final : public axo::Aplikacja {
 public:
  std::shared_ptr<axo::Stan> stan_ = std::make_shared<axo::Stan>();
  std::shared_ptr<axo::Stan> stan() const override { return stan_; }
  void pokaz_okno_glowne() override {}
  bool okno_istnieje(std::string_view) override { return false; }
  void pokaz_okno(std::string_view) override {}
  void ukryj_okno(std::string_view) override {}
  void minimalizuj_okno(std::string_view) override {}
  void przelacz_maksymalizacje(std::string_view) override {}
  bool czy_zmaksymalizowane(std::string_view) override { return false; }
  bool czy_widoczne(std::string_view) override { return false; }
  bool czy_zminimalizowane(std::string_view) override { return false; }
  bool czy_aktywne(std::string_view) override { return false; }
  axo::Autostart& autostart() override { return autostart_; }
  axo::platforma::AutostartXdg autostart_;
  void zamknij_okno(std::string_view) override {}
  void rozpocznij_przeciaganie(std::string_view, int) override {}
  void wyslij_zdarzenie(std::string_view, std::string_view, std::string_view) override {}
  void zakoncz(int) override {}
  void dopisz_do_dziennika(std::string_view) override {}
  std::optional<std::string> pokaz_powiadomienie(std::string_view, std::string_view) override {
    return std::nullopt;
  }
};

void zapisz(const std::filesystem::path& plik, const std::string& tresc) {
  std::filesystem::create_directories(plik.parent_path());
  std::ofstream(plik, std::ios::binary) << tresc;
}

// Filled by the script's callback and read by the loop in main. kod starts at 1, so a failed
// script only has to set gotowe, and success is the one path that writes 0.
struct Pomiar {
  bool gotowe = false;
  int kod = 1;
};

}  // namespace

int main(int argc, char** argv) {
  // gtk_init_check reports a missing display by returning false, where gtk_init would end the
  // program, so both cases reach the usage message and exit code 2.
  if (argc < 3 || !gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "użycie: most_petla <katalog interfejsu> <liczba> (z ekranem)\n");
    return 2;
  }
  const std::filesystem::path interfejs = argv[1];
  const int liczba = std::stoi(argv[2]);

  AplikacjaPomiaru app;
  // magazyn and zgoda are set before zapewnij_klucz receives the state, and that call comes before
  // the page loads, outside the timed calls.
  app.stan_->magazyn = std::make_unique<axo::MagazynPamieci>();
  app.stan_->zgoda = std::make_unique<axo::ZgodaAtrapa>();
  app.stan_->ustawienia.wartosc.coreUrl = "http://127.0.0.1:1";
  axo::biezaca_aplikacja_wskaznik().store(&app);
  axo::zapewnij_klucz(*app.stan_);

  const auto katalog =
      std::filesystem::temp_directory_path() / ("axo-most-pomiar-" + std::to_string(getpid()));
  std::filesystem::create_directories(katalog / "rdzen");
  std::filesystem::copy_file(interfejs / "rdzen" / "most.js", katalog / "rdzen" / "most.js",
                             std::filesystem::copy_options::overwrite_existing);
  zapisz(katalog / "pomiar.html",
         "<!doctype html><meta charset=utf-8><title>pomiar</title>"
         "<script type=module src=/pomiar.js></script>");
  // The module puts the exports of most.js on window, where the measuring script, which is not a
  // module, can find them.
  zapisz(katalog / "pomiar.js", "import * as most from '/rdzen/most.js'; window.most = most;\n");

  WebKitWebContext* kontekst = webkit_web_context_new_ephemeral();
  axo::platforma::zarejestruj_schemat_aplikacji(kontekst, katalog,
                                                [] { return std::string("http://127.0.0.1:1"); });
  GtkWidget* okno = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* widok =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", kontekst, nullptr));
  axo::podlacz_most(widok, "main");
  gtk_container_add(GTK_CONTAINER(okno), GTK_WIDGET(widok));
  gtk_widget_show_all(okno);

  Pomiar pomiar;
  const std::string tekst = axo::tekst_wyzwania("pomiar-nonce", "urzadzenie-pomiaru");
  // Body of an async function, hence the bare await and return. It waits up to 500 × 10 ms = 5 s
  // for window.most, then makes 20 untimed calls of each command before timing starts. dump()
  // turns the text into a quoted literal with its line feeds escaped. With n = 3, each command
  // gets 3 figures from 75 timed calls; a batch of 25 taking 10 ms gives 0.4.
  const std::string skrypt =
      "for (let i = 0; i < 500 && !window.most; i++) await new Promise((r) => setTimeout(r, 10));\n"
      "if (!window.most) throw new Error('most.js nie wczytany: ' + "
      "document.documentElement.outerHTML);\n"
      "const n = " +
      std::to_string(liczba) + ", tekst = " + nlohmann::json(tekst).dump() +
      ";\n"
      "const pusty = [], podpis = [], partia = 25;\n"
      "for (let i = 0; i < 20; i++) { await window.most.wywolaj('pusty');"
      " await window.most.wywolaj('podpisz_tekst', {tekst}); }\n"
      // The page clock is coarse (1 ms), so each figure is a batch of calls divided by its size.
      "for (let i = 0; i < n; i++) {\n"
      "  let t = performance.now();\n"
      "  for (let j = 0; j < partia; j++) await window.most.wywolaj('pusty');\n"
      "  pusty.push((performance.now() - t) / partia);\n"
      "  t = performance.now();\n"
      "  for (let j = 0; j < partia; j++) await window.most.wywolaj('podpisz_tekst', {tekst});\n"
      "  podpis.push((performance.now() - t) / partia);\n"
      "}\n"
      "return 'pusty ' + pusty.join(' ') + '\\npodpisz_tekst ' + podpis.join(' ');";

  struct Dane {
    Pomiar* pomiar;
    std::string skrypt;
  } dane{&pomiar, skrypt};
  // Connected before the load starts so that the finished event cannot be missed. The unary plus
  // turns the captureless lambda into a plain function pointer, which G_CALLBACK can cast.
  g_signal_connect(widok, "load-changed",
                   G_CALLBACK(+[](WebKitWebView* w, WebKitLoadEvent z, gpointer d) {
                     if (z != WEBKIT_LOAD_FINISHED) return;
                     auto* dane = static_cast<Dane*>(d);
                     // The null world name selects the page's own script world, the one where
                     // pomiar.js set window.most.
                     webkit_web_view_call_async_javascript_function(
                         w, dane->skrypt.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                         [](GObject* zrodlo, GAsyncResult* wynik, gpointer p) {
                           auto* pomiar = static_cast<Pomiar*>(p);
                           GError* blad = nullptr;
                           // Null means the script failed, with the reason in blad; otherwise the
                           // value is owned here and has to be released.
                           JSCValue* w = webkit_web_view_call_async_javascript_function_finish(
                               WEBKIT_WEB_VIEW(zrodlo), wynik, &blad);
                           if (w == nullptr) {
                             std::fprintf(stderr, "pomiar: %s\n", blad ? blad->message : "?");
                             if (blad) g_error_free(blad);
                           } else {
                             char* tekst = jsc_value_to_string(w);
                             std::printf("%s\n", tekst);
                             g_free(tekst);
                             g_object_unref(w);
                             pomiar->kod = 0;
                           }
                           pomiar->gotowe = true;
                         },
                         dane->pomiar);
                   }),
                   &dane);
  webkit_web_view_load_uri(widok, "axo://app/pomiar.html");
  const auto koniec = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!pomiar.gotowe && std::chrono::steady_clock::now() < koniec) {
    // Blocks until something is ready, then dispatches it. The load event and the script callback
    // both run inside this call, on this thread, so Pomiar needs no lock.
    g_main_context_iteration(nullptr, TRUE);
  }
  gtk_widget_destroy(okno);
  g_object_unref(kontekst);
  std::filesystem::remove_all(katalog);
  // app is a local of main, so the process-wide pointer is cleared before it is destroyed.
  axo::biezaca_aplikacja_wskaznik().store(nullptr);
  // 0 for printed figures, 1 for a script error, 3 when the five minutes ran out.
  return pomiar.gotowe ? pomiar.kod : 3;
}
