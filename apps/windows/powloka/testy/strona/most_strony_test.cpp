// The bridge as a page meets it, under a real display: a real WebKitGTK web view loads
// documents of the app scheme that call shell commands through most.js, receive shell events
// and fetch through the shell's HTTP facility; documents that are not the app's own (another
// scheme, a subframe) reach nothing.
//
// The key store is the in-memory one, so no keyring is needed here; the keyring itself is tested
// on its own.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sodium.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../most/serwer_testowy.hpp"
#include "klucz/magazyn_pamieci.hpp"
#include "klucz/teksty_protokolu.hpp"
#include "klucz/tozsamosc.hpp"
#include "lib/most/polecenia.hpp"
#include "lib/skrzynki_poczty.hpp"
#include "platforma/aplikacja.hpp"
#include "platforma/linux/autostart_xdg.hpp"
#include "platforma/linux/most_webkit.hpp"
#include "platforma/linux/schemat_aplikacji.hpp"
#include "testy/wspolne/aplikacja_testowa.hpp"

namespace axo {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The application as the bridge sees it: shared state and the log; the one window is the test's
// own, and a page's close request reaches it as the window manager's would.
class AplikacjaStrony final : public testy::AplikacjaTestowa {
 public:
  std::shared_ptr<Stan> stan_ = std::make_shared<Stan>();
  std::vector<std::string> dziennik;
  GtkWidget** okno = nullptr;

  std::shared_ptr<Stan> stan() const override { return stan_; }
  Autostart& autostart() override { return autostart_; }
  axo::platforma::AutostartXdg autostart_;
  void zamknij_okno(std::string_view) override {
    if (okno != nullptr && *okno != nullptr) gtk_window_close(GTK_WINDOW(*okno));
  }
  void dopisz_do_dziennika(std::string_view tekst) override { dziennik.emplace_back(tekst); }
  std::optional<std::string> pokaz_powiadomienie(std::string_view tytul,
                                                 std::string_view tresc) override {
    powiadomienia.emplace_back(std::string(tytul) + "|" + std::string(tresc));
    return std::nullopt;
  }
  std::vector<std::string> powiadomienia;
};

// Runs the main loop until `warunek` holds or 20 s pass.
bool czekaj_na(const std::function<bool()>& warunek) {
  const auto koniec = std::chrono::steady_clock::now() + 20s;
  while (!warunek()) {
    if (std::chrono::steady_clock::now() > koniec) return false;
    g_main_context_iteration(nullptr, FALSE) || (g_usleep(1000), true);
  }
  return true;
}

void zapisz_plik(const std::filesystem::path& plik, const std::string& tresc) {
  std::filesystem::create_directories(plik.parent_path());
  std::ofstream(plik, std::ios::binary) << tresc;
}

struct WynikJs {
  bool ok = false;
  std::string tekst;  // JSON of the value, or the error message
};

class MostStrony : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display (run under Xvfb)";
    ASSERT_GE(sodium_init(), 0);
    katalog_ = std::filesystem::temp_directory_path() / ("axo-strona-" + std::to_string(getpid()));
    std::filesystem::remove_all(katalog_);
    std::filesystem::create_directories(katalog_ / "rdzen");
    std::filesystem::copy_file(std::filesystem::path(AXO_KATALOG_INTERFEJSU) / "rdzen" / "most.js",
                               katalog_ / "rdzen" / "most.js");
    zapisz_plik(katalog_ / "strona.html",
                "<!doctype html><meta charset=utf-8><title>strona</title>"
                "<script type=module src=/strona.js></script><iframe src=/ramka.html></iframe>");
    zapisz_plik(katalog_ / "strona.js",
                "import * as most from '/rdzen/most.js'; window.most = most;\n"
                "window.odebrane = [];\n");
    zapisz_plik(katalog_ / "ramka.html", "<!doctype html><meta charset=utf-8><p>ramka</p>");
    zapisz_plik(katalog_ / "start.html",
                "<!doctype html><head><meta charset=utf-8><title>start</title>"
                "<script type=module src=/strona.js></script></head><body></body>");
  }

  static void TearDownTestSuite() { std::filesystem::remove_all(katalog_); }

  void SetUp() override {
    app_.stan_->magazyn = std::make_unique<MagazynPamieci>();
    app_.stan_->zgoda = std::make_unique<ZgodaAtrapa>();
    app_.stan_->ustawienia.wartosc.coreUrl = serwer_.adres();
    biezaca_aplikacja_wskaznik().store(&app_);

    kontekst_ = webkit_web_context_new_ephemeral();
    auto stan = app_.stan_;
    platforma::zarejestruj_schemat_aplikacji(kontekst_, katalog_,
                                             [stan] { return most::odpowiedzi_zawczasu(*stan); });
    okno_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    app_.okno = &okno_;
    gtk_window_set_default_size(GTK_WINDOW(okno_), 400, 300);
    widok_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", kontekst_, nullptr));
    podlacz_most(widok_, "main");
    g_signal_connect(widok_, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent z, gpointer d) {
                       if (z == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(d);
                     }),
                     &zaladowane_);
    g_signal_connect(okno_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                       *static_cast<GtkWidget**>(d) = nullptr;
                     }),
                     &okno_);
    gtk_container_add(GTK_CONTAINER(okno_), GTK_WIDGET(widok_));
    gtk_widget_show_all(okno_);
    zaladuj("axo://app/strona.html");
  }

  void TearDown() override {
    if (okno_ != nullptr) gtk_widget_destroy(okno_);
    g_object_unref(kontekst_);
    czekaj_na([] { return !g_main_context_pending(nullptr); });
    biezaca_aplikacja_wskaznik().store(nullptr);
  }

  void zaladuj(const std::string& uri) {
    const int przed = zaladowane_;
    webkit_web_view_load_uri(widok_, uri.c_str());
    ASSERT_TRUE(czekaj_na([&] { return zaladowane_ > przed; })) << uri;
    // The page's module may still be running after the load event was reported.
    if (uri.starts_with("axo:")) {
      ASSERT_TRUE(czekaj_na([&] { return js("return !!window.most").tekst == "true"; }));
    }
  }

  // Runs `cialo` as the body of an async function in the page (main world, or `swiat`).
  WynikJs js(const std::string& cialo, const char* swiat = nullptr) {
    struct Stan {
      bool gotowe = false;
      WynikJs wynik;
    } s;
    webkit_web_view_call_async_javascript_function(
        widok_, cialo.c_str(), -1, nullptr, swiat, nullptr, nullptr,
        [](GObject* zrodlo, GAsyncResult* wynik, gpointer d) {
          auto& s = *static_cast<Stan*>(d);
          GError* blad = nullptr;
          JSCValue* wartosc = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(zrodlo), wynik, &blad);
          if (wartosc == nullptr) {
            s.wynik = {false, blad ? blad->message : "?"};
            if (blad) g_error_free(blad);
          } else {
            char* tekst = jsc_value_to_json(wartosc, 0);
            s.wynik = {true, tekst ? tekst : "undefined"};
            g_free(tekst);
            g_object_unref(wartosc);
          }
          s.gotowe = true;
        },
        &s);
    EXPECT_TRUE(czekaj_na([&] { return s.gotowe; })) << cialo;
    return s.wynik;
  }

  // Calls a command through most.js: {"ok":true,"w":result} or {"ok":false,"b":text,"n":name}.
  json wywolaj(const std::string& komenda, const json& argumenty = json::object()) {
    const auto w =
        js("try { return {ok: true, w: await window.most.wywolaj(" + json(komenda).dump() + ", " +
           argumenty.dump() + ")}; } catch (e) { return {ok: false, b: e.message, n: e.name}; }");
    EXPECT_TRUE(w.ok) << w.tekst;
    return w.ok ? json::parse(w.tekst) : json();
  }

  bool w_dzienniku(const std::string& wiersz) const {
    return std::find(app_.dziennik.begin(), app_.dziennik.end(), wiersz) != app_.dziennik.end();
  }

  static inline std::filesystem::path katalog_;
  testy::SerwerTestowy serwer_{[](const testy::ZadanieTestowe& z, testy::Polaczenie& p) {
    if (z.sciezka == "/obca.html") {
      p.wyslij(
          "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 16\r\n"
          "Connection: close\r\n\r\n<p>obca strona\n");
    } else if (z.sciezka == "/api/strumien") {
      if (!p.wyslij("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\ndata: 1\n\n"))
        return;
      while (p.wyslij(": ping\n\n")) g_usleep(20000);
    } else {
      const auto cialo = z.metoda + " " + z.cialo + " " +
                         (z.naglowki.count("x-a") ? z.naglowki.at("x-a") : std::string("-"));
      p.wyslij("HTTP/1.1 200 OK\r\nX-Odpowiedz: tak\r\nContent-Length: " +
               std::to_string(cialo.size()) + "\r\nConnection: close\r\n\r\n" + cialo);
    }
  }};
  AplikacjaStrony app_;
  WebKitWebContext* kontekst_ = nullptr;
  GtkWidget* okno_ = nullptr;
  WebKitWebView* widok_ = nullptr;
  int zaladowane_ = 0;
};

TEST_F(MostStrony, AppPageCallsCommandsAndGetsTheirResultsAndTexts) {
  EXPECT_EQ(js("return JSON.stringify(await window.most.wywolaj('konfiguracja'))").tekst,
            json(R"({"coreUrl":")" + serwer_.adres() +
                 R"(","wersja":"0.1.3","ochronaKlucza":"pamiec","skrotOkna":"Ctrl+Alt+Spacja",)"
                 R"("skrotPomocnika":"Ctrl+Spacja","skrzynkiPoczty":)" +
                 json::parse(kSkrzynkiPoczty).dump() + "}")
                .dump());

  // A protocol text signed by the device key, verified here with the public key.
  const auto publiczny = zapewnij_klucz(*app_.stan_);
  const auto tekst = tekst_wyzwania("nonce-1", "urz-1");
  const auto podpis = wywolaj("podpisz_tekst", {{"tekst", tekst}});
  ASSERT_EQ(podpis["ok"], true) << podpis.dump();
  unsigned char klucz[crypto_sign_PUBLICKEYBYTES];
  unsigned char bajty[crypto_sign_BYTES];
  size_t dl = 0;
  ASSERT_EQ(sodium_base642bin(klucz, sizeof klucz, publiczny.c_str(), publiczny.size(), nullptr,
                              &dl, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  const auto sig = podpis["w"].get<std::string>();
  ASSERT_EQ(sodium_base642bin(bajty, sizeof bajty, sig.c_str(), sig.size(), nullptr, &dl, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  EXPECT_EQ(crypto_sign_verify_detached(bajty, reinterpret_cast<const unsigned char*>(tekst.data()),
                                        tekst.size(), klucz),
            0);

  struct Przypadek {
    const char* komenda;
    json argumenty;
    std::string blad;
  };
  const Przypadek przypadki[] = {
      {"podpisz_tekst",
       {{"tekst", "zwykły tekst"}},
       "Ten tekst nie jest komunikatem protokołu Kelvra Axo"},
      {"nie_ma_takiego", json::object(), "Nieznane polecenie: nie_ma_takiego"},
      {"zapisz_w_dzienniku",
       {{"wiersz", 5}},
       "polecenie zapisz_w_dzienniku: argument wiersz musi być tekstem"},
      {"ustaw_przesuniecie_zegara",
       {{"sekundy", 1.5}},
       "polecenie ustaw_przesuniecie_zegara: argument sekundy musi być liczbą całkowitą"},
      {"okno:przeciagnij",
       {{"przycisk", 9}},
       "operacja okno:przeciagnij: argument przycisk musi być numerem przycisku myszy (1–5)"},
      {"okno:obroc", json::object(), "Nieznane polecenie: okno:obroc"},
      {"http:czytaj", {{"id", 12345}}, "Nieznane żądanie HTTP"},
      // Runs on a worker and is answered on the event loop.
      {"rdzen_zadanie",
       {{"metoda", "GET"}, {"cel", "/api/x"}},
       "Urządzenie nie jest sparowane z rdzeniem"},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.komenda);
    const auto w = wywolaj(p.komenda, p.argumenty);
    EXPECT_EQ(w["ok"], false);
    EXPECT_EQ(w["b"], p.blad);
    EXPECT_EQ(w["n"], "BladMostu");
  }

  EXPECT_EQ(wywolaj("zapisz_w_dzienniku", {{"wiersz", "linia\nz\tstrony"}})["ok"], true);
  EXPECT_TRUE(w_dzienniku("front: liniazstrony"));
  EXPECT_EQ(wywolaj("okno:czy_zmaksymalizowane")["w"], false);
}

TEST_F(MostStrony, ServedDocumentAnswersItsFirstCallsAhead) {
  const auto publiczny = zapewnij_klucz(*app_.stan_);
  zaladuj("axo://app/start.html");
  const auto odpowiedzi =
      json::parse(js("return document.getElementById('axo-odpowiedzi').textContent").tekst);
  const auto zapisane = json::parse(odpowiedzi.get<std::string>());
  EXPECT_EQ(zapisane["konfiguracja"]["coreUrl"], serwer_.adres());
  EXPECT_EQ(zapisane["tozsamosc_wczytaj"]["kluczPubliczny"], publiczny);

  // The first read takes the document's answer, a later one asks the shell: the pairing made in
  // between shows only in the second.
  ASSERT_EQ(wywolaj("tozsamosc_zapisz", {{"deviceId", "urz-9"}})["ok"], true);
  EXPECT_EQ(wywolaj("tozsamosc_wczytaj")["w"]["deviceId"], nullptr);
  EXPECT_EQ(wywolaj("tozsamosc_wczytaj")["w"]["deviceId"], "urz-9");
  EXPECT_EQ(wywolaj("konfiguracja")["w"]["coreUrl"], serwer_.adres());

  // A reloaded document is served afresh, with the answers of that moment.
  const int przed = zaladowane_;
  webkit_web_view_reload(widok_);
  ASSERT_TRUE(czekaj_na([&] { return zaladowane_ > przed; }));
  ASSERT_TRUE(czekaj_na([&] { return js("return !!window.most").tekst == "true"; }));
  EXPECT_EQ(wywolaj("tozsamosc_wczytaj")["w"]["deviceId"], "urz-9");
}

TEST_F(MostStrony, ShellEventsReachListenersUntilTheyUnsubscribe) {
  ASSERT_TRUE(js("window.stop = window.most.nasluchuj('nawigacja', (d) => window.odebrane.push(d));"
                 "return true;")
                  .ok);
  wyslij_zdarzenie_do_strony(widok_, "nawigacja", "\"ustawienia\"");
  ASSERT_TRUE(czekaj_na([&] { return js("return window.odebrane.length").tekst == "1"; }));
  js("window.stop(); return true;");
  wyslij_zdarzenie_do_strony(widok_, "nawigacja", "\"nowa-rozmowa\"");
  // An event with data that is not JSON is never delivered (nor evaluated).
  wyslij_zdarzenie_do_strony(widok_, "nawigacja", "1); window.odebrane.push('wstrzykniete'");
  js("window.most.nasluchuj('nawigacja', (d) => window.odebrane.push('po:' + d)); return true;");
  wyslij_zdarzenie_do_strony(widok_, "nawigacja", "{\"a\":[1,2]}");
  ASSERT_TRUE(czekaj_na([&] { return js("return window.odebrane.length").tekst == "2"; }));
  EXPECT_EQ(js("return window.odebrane").tekst, R"(["ustawienia","po:[object Object]"])");
}

TEST_F(MostStrony, DocumentsThatAreNotTheAppsOwnReachNothing) {
  // The handler is not in the page's script world, and a subframe has no relay.
  EXPECT_EQ(js("return window.webkit?.messageHandlers?.axoMost === undefined").tekst, "true");
  const std::string proba =
      "const w = (document.querySelector('iframe')?.contentWindow) ?? window;"
      "const detail = JSON.stringify({id: 1, polecenie: 'zapisz_w_dzienniku',"
      "  argumenty: {wiersz: %s}});"
      "return w.dispatchEvent(new w.CustomEvent('axo-most:wywolanie', {detail, cancelable: "
      "true}));";
  auto proba_z = [&](const char* wiersz) {
    std::string s = proba;
    s.replace(s.find("%s"), 2, json(wiersz).dump());
    return js(s);
  };
  ASSERT_TRUE(czekaj_na([&] {
    return js("return document.querySelector('iframe').contentDocument?.readyState").tekst ==
           "\"complete\"";
  }));
  EXPECT_EQ(proba_z("z ramki").tekst, "true");  // not taken by anyone

  // A document of another scheme in the same view.
  zaladuj(serwer_.adres() + "/obca.html");
  EXPECT_EQ(js("return window.webkit?.messageHandlers?.axoMost === undefined").tekst, "true");
  EXPECT_EQ(proba_z("z obcej").tekst, "true");
  // Even a script in the bridge's own world of that document is refused by the shell.
  const auto wprost =
      js("return await window.webkit.messageHandlers.axoMost.postMessage("
         "JSON.stringify({id: 2, polecenie: 'zapisz_w_dzienniku',"
         " argumenty: {wiersz: 'wprost'}}))",
         "axo-most");
  EXPECT_FALSE(wprost.ok);
  EXPECT_NE(wprost.tekst.find("Polecenia powłoki są dostępne tylko dla stron aplikacji"),
            std::string::npos)
      << wprost.tekst;

  // Back in an app document the same call works, and only it reached the log.
  zaladuj("axo://app/strona.html");
  EXPECT_EQ(wywolaj("zapisz_w_dzienniku", {{"wiersz", "swoja"}})["ok"], true);
  EXPECT_EQ(app_.dziennik, std::vector<std::string>{"front: swoja"});
}

TEST_F(MostStrony, FetchThroughTheShellGivesAStandardResponseAndCancels) {
  const auto core = json(serwer_.adres()).dump();
  const auto w = js("const r = await window.most.pobierzPrzezPowloke(" + core +
                    " + '/api/echo', {method: 'post', body: 'zażółć', headers: {'X-A': '1'}});"
                    "return [r.status, r.headers.get('x-odpowiedz'), await r.text()];");
  EXPECT_EQ(w.tekst, json::array({200, "tak", "POST zażółć 1"}).dump());

  const auto obca =
      js("try { await window.most.pobierzPrzezPowloke('http://127.0.0.1:1/api/x'); "
         "return 'pobrano'; } catch (e) { return e.message; }");
  EXPECT_EQ(obca.tekst,
            json("Adres spoza rdzenia jest niedozwolony: http://127.0.0.1:1/api/x").dump());

  // An event stream: the first piece, then the page aborts and the shell drops the connection.
  const auto strumien =
      js("const c = new AbortController();"
         "const r = await window.most.pobierzPrzezPowloke(" +
         core +
         " + '/api/strumien', "
         "{signal: c.signal});"
         "const czytnik = r.body.getReader();"
         "const pierwszy = new TextDecoder().decode((await czytnik.read()).value);"
         "c.abort();"
         "const poczatek = pierwszy.startsWith('data: 1\\n\\n');"
         "try { await czytnik.read(); return [poczatek, 'bez bledu']; }"
         "catch (e) { return [poczatek, e.name]; }");
  EXPECT_EQ(strumien.tekst, json::array({true, "AbortError"}).dump());
  EXPECT_TRUE(serwer_.czekaj([](const auto&, int zamkniete) { return zamkniete >= 2; }));

  // A stream left open is cancelled when the page goes away.
  js("window.most.pobierzPrzezPowloke(" + core + " + '/api/strumien'); return true;");
  ASSERT_TRUE(serwer_.czekaj([](const auto& z, int) { return z.size() >= 3; }));
  zaladuj("axo://app/strona.html");
  EXPECT_TRUE(serwer_.czekaj([](const auto&, int zamkniete) { return zamkniete >= 3; }));
}

TEST_F(MostStrony, ClosingTheWindowFromThePageEndsItsRequests) {
  const auto core = json(serwer_.adres()).dump();
  js("window.most.pobierzPrzezPowloke(" + core + " + '/api/strumien'); return true;");
  ASSERT_TRUE(serwer_.czekaj([](const auto& z, int) { return z.size() >= 1; }));
  // Without a close hook (the shell's main window has one that hides it) the window goes away.
  // Fired without waiting for its result: the view may be gone before a result could return.
  webkit_web_view_evaluate_javascript(widok_, "window.most.zamknij()", -1, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  ASSERT_TRUE(czekaj_na([&] { return okno_ == nullptr; }));
  EXPECT_TRUE(serwer_.czekaj([](const auto&, int zamkniete) { return zamkniete >= 1; }));
}

}  // namespace
}  // namespace axo
