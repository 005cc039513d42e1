#include "platforma/linux/aplikacja_gtk.hpp"

#include <gdk/gdkx.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <stdexcept>

#include "lib/dziennik.hpp"
#include "lib/fazy_startu.hpp"
#include "lib/most/polecenia.hpp"
#include "lib/okno_glowne.hpp"
#include "platforma/linux/autostart_xdg.hpp"
#include "platforma/linux/katalogi.hpp"
#include "platforma/linux/most_webkit.hpp"
#include "platforma/linux/pierwsze_malowanie.hpp"
#include "platforma/linux/pobieranie.hpp"
#include "platforma/linux/schemat_aplikacji.hpp"
#include "platforma/linux/zasobnik_sni.hpp"
#include "platforma/magazyn_systemowy.hpp"

namespace axo::platforma {

namespace {

constexpr auto kCzasNaOdpowiedzPetli = std::chrono::seconds(5);

// The main window's operations in physical pixels (GTK works in logical ones: × scale factor).
class OknoGtk final : public OknoDoPokazania {
 public:
  explicit OknoGtk(GtkWindow* okno) : okno_(okno) {}

  void pokaz() override { gtk_widget_show(GTK_WIDGET(okno_)); }

  void przywroc_jesli_zminimalizowane() override {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(okno_));
    if (gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0) {
      gtk_window_deiconify(okno_);
    }
  }

  std::optional<ObszarRoboczy> obszar_roboczy_monitora() override {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(okno_));
    if (gdk == nullptr) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
    if (monitor == nullptr) return std::nullopt;
    GdkRectangle obszar{};
    gdk_monitor_get_workarea(monitor, &obszar);
    const int skala = gdk_monitor_get_scale_factor(monitor);
    if (obszar.width <= 0 || obszar.height <= 0) return std::nullopt;
    return ObszarRoboczy{obszar.x * skala, obszar.y * skala,
                         static_cast<std::uint32_t>(obszar.width * skala),
                         static_cast<std::uint32_t>(obszar.height * skala)};
  }

  std::optional<Rozmiar> rozmiar_zewnetrzny() override {
    int szerokosc = 0;
    int wysokosc = 0;
    gtk_window_get_size(okno_, &szerokosc, &wysokosc);
    if (szerokosc <= 0 || wysokosc <= 0) return std::nullopt;
    const int skala = skala_okna();
    return Rozmiar{static_cast<std::uint32_t>(szerokosc * skala),
                   static_cast<std::uint32_t>(wysokosc * skala)};
  }

  void ustaw_rozmiar(Rozmiar rozmiar) override {
    const int skala = skala_okna();
    gtk_window_resize(okno_, std::max(1, static_cast<int>(rozmiar.szerokosc) / skala),
                      std::max(1, static_cast<int>(rozmiar.wysokosc) / skala));
  }

  void przesun(std::int32_t x, std::int32_t y) override {
    const int skala = skala_okna();
    gtk_window_move(okno_, x / skala, y / skala);
  }

  // On X11 the request carries the server's current time, so that a window manager with
  // focus-stealing prevention treats it as fresh (a handover comes from the user's launch).
  void skup() override {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(okno_));
    if (gdk != nullptr && GDK_IS_X11_WINDOW(gdk)) {
      gtk_window_present_with_time(okno_, gdk_x11_get_server_time(gdk));
    } else {
      gtk_window_present(okno_);
    }
  }

 private:
  int skala_okna() const { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(okno_))); }
  GtkWindow* okno_;
};

// Helper windows are drawn as a card on a transparent window when a compositor can blend it;
// without one the window keeps an opaque background.
void przezroczyste_tlo_jesli_mozna(GtkWidget* okno, WebKitWebView* widok) {
  GdkScreen* ekran = gtk_widget_get_screen(okno);
  GdkVisual* rgba = gdk_screen_get_rgba_visual(ekran);
  if (rgba == nullptr || !gdk_screen_is_composited(ekran)) return;
  gtk_widget_set_visual(okno, rgba);
  gtk_widget_set_app_paintable(okno, TRUE);
  const GdkRGBA przezroczysty{0, 0, 0, 0};
  webkit_web_view_set_background_color(widok, &przezroczysty);
}

// A helper window shows its own document and nothing else; the main window any app document.
bool dozwolony_dokument(std::string_view etykieta, std::string_view dokument,
                        std::string_view adres) {
  if (etykieta == kOknoGlowne) return true;
  const std::string wlasny = std::string(kAdresAplikacji) + "/" + std::string(dokument);
  if (!adres.starts_with(wlasny)) return false;
  const auto reszta = adres.substr(wlasny.size());
  return reszta.empty() || reszta.front() == '?' || reszta.front() == '#';
}

void ustaw_ikone(GtkWindow* okno) {
  const auto ikona = katalog_interfejsu() / "logo" / "axo-sygnet.svg";
  GError* blad = nullptr;
  if (!gtk_window_set_icon_from_file(okno, ikona.c_str(), &blad)) {
    GBlad zwolnij(blad);  // no icon file yet: the window simply has none
  }
}

}  // namespace

AplikacjaGtk::AplikacjaGtk()
    : watek_petli_(std::this_thread::get_id()), kontekst_(webkit_web_context_new()) {
  // The browser cache model: with the document-viewer model WebKit keeps no memory cache, so a
  // page fetched its stylesheets and bundle twice (once ahead of the parser) and the painted
  // first screen came later; idle memory is the same with both.
  webkit_web_context_set_cache_model(kontekst_.get(), WEBKIT_CACHE_MODEL_WEB_BROWSER);
  zarejestruj_schemat_aplikacji(kontekst_.get(), katalog_interfejsu(), [this] {
    const auto stan = this->stan();
    return stan ? most::odpowiedzi_zawczasu(*stan) : nlohmann::ordered_json::object();
  });
  const char* automatyzacja = std::getenv("AXO_AUTOMATYZACJA");
  automatyzacja_ = automatyzacja != nullptr && std::strcmp(automatyzacja, "1") == 0;
  if (automatyzacja_) polacz_automatyzacje();
  obsluguj_pobieranie(kontekst_.get());
  biezaca_aplikacja_wskaznik().store(this);
}

AplikacjaGtk::~AplikacjaGtk() {
  biezaca_aplikacja_wskaznik().store(nullptr);
  zasobnik_.reset();
  skroty_.reset();
  while (!okna_.empty()) {
    Okno* okno = okna_.begin()->second.get();
    g_signal_handlers_disconnect_by_data(okno->widok, okno);
    g_signal_handlers_disconnect_by_data(okno->okno, okno);
    gtk_widget_destroy(okno->okno);
    okna_.erase(okna_.begin());
  }
  zamykanie_ = true;
  kontekst_.reset();
}

void AplikacjaGtk::polacz_automatyzacje() {
  webkit_web_context_set_automation_allowed(kontekst_.get(), TRUE);
  g_signal_connect(
      kontekst_.get(), "automation-started",
      G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* sesja, gpointer dane) {
        WebKitApplicationInfo* informacje = webkit_application_info_new();
        webkit_application_info_set_name(informacje, std::string(kNazwaProduktu).c_str());
        unsigned glowna = 0;
        unsigned poboczna = 0;
        unsigned poprawka = 0;
        std::sscanf(std::string(kWersja).c_str(), "%u.%u.%u", &glowna, &poboczna, &poprawka);
        webkit_application_info_set_version(informacje, glowna, poboczna, poprawka);
        webkit_automation_session_set_application_info(sesja, informacje);
        webkit_application_info_unref(informacje);
        // The session drives the main window's web view; it is shown so that it paints.
        g_signal_connect(sesja, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                           auto* aplikacja = static_cast<AplikacjaGtk*>(d);
                           aplikacja->pokaz_okno_glowne();
                           return aplikacja->widok(kOknoGlowne);
                         }),
                         dane);
        // The process lives for the session: when the driver ends it, the shell ends too.
        g_object_weak_ref(
            G_OBJECT(sesja),
            +[](gpointer d, GObject*) {
              auto* aplikacja = static_cast<AplikacjaGtk*>(d);
              if (!aplikacja->zamykanie_) aplikacja->zakoncz(0);
            },
            dane);
      }),
      this);
}

WebKitWebView* AplikacjaGtk::utworz_okno(const KonfiguracjaOkna& konfiguracja) {
  if (Okno* istniejace = znajdz(konfiguracja.etykieta)) return istniejace->widok;
  auto wpis = std::make_unique<Okno>();
  wpis->etykieta = std::string(konfiguracja.etykieta);
  wpis->dokument = std::string(konfiguracja.dokument);
  wpis->aplikacja = this;

  GtkWidget* okno = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk_okno = GTK_WINDOW(okno);
  gtk_window_set_title(gtk_okno, std::string(konfiguracja.tytul).c_str());
  gtk_window_set_default_size(gtk_okno, konfiguracja.szerokosc, konfiguracja.wysokosc);
  GdkGeometry minimum{};
  minimum.min_width = konfiguracja.min_szerokosc;
  minimum.min_height = konfiguracja.min_wysokosc;
  gtk_window_set_geometry_hints(gtk_okno, nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_window_set_decorated(gtk_okno, konfiguracja.dekoracje ? TRUE : FALSE);
  gtk_window_set_resizable(gtk_okno, konfiguracja.zmienny_rozmiar ? TRUE : FALSE);
  if (konfiguracja.wysrodkowane) gtk_window_set_position(gtk_okno, GTK_WIN_POS_CENTER);
  gtk_window_set_role(gtk_okno, wpis->etykieta.c_str());
  gtk_window_set_keep_above(gtk_okno, konfiguracja.zawsze_na_wierzchu ? TRUE : FALSE);
  gtk_window_set_skip_taskbar_hint(gtk_okno, konfiguracja.bez_paska_zadan ? TRUE : FALSE);
  gtk_window_set_skip_pager_hint(gtk_okno, konfiguracja.bez_paska_zadan ? TRUE : FALSE);
  gtk_window_set_focus_on_map(gtk_okno, konfiguracja.skupienie_przy_pokazaniu ? TRUE : FALSE);

  // Each view gets its own user content manager (WebKit's default) and the shared context.
  auto* widok = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", kontekst_.get(),
                                             "is-controlled-by-automation",
                                             automatyzacja_ ? TRUE : FALSE, nullptr));
  WebKitSettings* ustawienia = webkit_web_view_get_settings(widok);
  webkit_settings_set_enable_developer_extras(ustawienia, automatyzacja_ ? TRUE : FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(ustawienia, FALSE);
  // The pages are flat documents; drawn without the GL compositor the first screen is painted
  // sooner and the web process holds less memory (measured by bench/okno-start.sh and
  // bench/okno-pamiec.sh).
  webkit_settings_set_hardware_acceleration_policy(ustawienia,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // A window that cannot be resized takes its content's size request, so the view asks for the
  // window's size.
  if (!konfiguracja.zmienny_rozmiar) {
    gtk_widget_set_size_request(GTK_WIDGET(widok), konfiguracja.szerokosc, konfiguracja.wysokosc);
  }
  if (konfiguracja.etykieta != kOknoGlowne) przezroczyste_tlo_jesli_mozna(okno, widok);
  gtk_container_add(GTK_CONTAINER(okno), GTK_WIDGET(widok));
  gtk_widget_show(GTK_WIDGET(widok));

  wpis->okno = okno;
  wpis->widok = widok;
  Okno* dane = wpis.get();
  okna_[wpis->etykieta] = std::move(wpis);
  g_signal_connect(okno, "delete-event", G_CALLBACK(&AplikacjaGtk::przy_zamykaniu), dane);
  g_signal_connect(okno, "destroy", G_CALLBACK(&AplikacjaGtk::przy_zniszczeniu), dane);
  g_signal_connect(widok, "decide-policy", G_CALLBACK(&AplikacjaGtk::przy_decyzji), dane);
  // A page's window.close() (or an automation session closing it) is a close request.
  g_signal_connect(widok, "close", G_CALLBACK(+[](WebKitWebView*, gpointer d) {
                     auto* okno = static_cast<Okno*>(d);
                     okno->aplikacja->zamknij(*okno);
                   }),
                   dane);

  podlacz_most(widok, dane->etykieta);
  if (konfiguracja.etykieta == kOknoGlowne) oznacz_faze("okno");
  if (pomiar_startu_wlaczony() && konfiguracja.etykieta == kOknoGlowne) {
    mierz_pierwsze_malowanie(widok, [this] { zakoncz(0); });
  }
  const std::string adres = std::string(kAdresAplikacji) + "/" + std::string(konfiguracja.dokument);
  webkit_web_view_load_uri(widok, adres.c_str());
  if (konfiguracja.etykieta == kOknoGlowne) oznacz_faze("strona-zadana");
  // The icon is drawn from its SVG (about 15 ms) once the page is on its way; the window is shown
  // only later.
  ustaw_ikone(gtk_okno);
  if (konfiguracja.widoczne) gtk_widget_show(okno);
  return widok;
}

gboolean AplikacjaGtk::przy_zamykaniu(GtkWidget*, GdkEvent*, gpointer dane) {
  auto* okno = static_cast<Okno*>(dane);
  if (okno->etykieta != kOknoGlowne) return FALSE;
  gtk_widget_hide(okno->okno);
  return TRUE;
}

void AplikacjaGtk::przy_zniszczeniu(GtkWidget*, gpointer dane) {
  auto* okno = static_cast<Okno*>(dane);
  AplikacjaGtk* aplikacja = okno->aplikacja;
  aplikacja->okna_.erase(okno->etykieta);
}

gboolean AplikacjaGtk::przy_decyzji(WebKitWebView*, WebKitPolicyDecision* decyzja,
                                    WebKitPolicyDecisionType typ, gpointer dane) {
  if (typ != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      typ != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* okno = static_cast<Okno*>(dane);
  WebKitNavigationAction* akcja = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decyzja));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(akcja));
  // A page saving its own Blob: never shown, only saved by the download handling.
  if (typ == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && blob_aplikacji(uri)) {
    webkit_policy_decision_download(decyzja);
    return TRUE;
  }
  // Pages never leave the app's own documents (a helper window its own one) and never open
  // views of their own.
  if (typ == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && adres_aplikacji(uri) &&
      dozwolony_dokument(okno->etykieta, okno->dokument, uri)) {
    return FALSE;
  }
  webkit_policy_decision_ignore(decyzja);
  // A web link the user clicked opens in the user's browser instead (GIO goes through the
  // desktop portal inside a sandbox).
  const std::string_view adres = uri ? uri : "";
  if (webkit_navigation_action_get_navigation_type(akcja) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
      webkit_navigation_action_is_user_gesture(akcja) &&
      (adres.starts_with("https://") || adres.starts_with("http://"))) {
    GError* blad = nullptr;
    if (!gtk_show_uri_on_window(GTK_WINDOW(okno->okno), uri, GDK_CURRENT_TIME, &blad)) {
      okno->aplikacja->dopisz_do_dziennika(std::string("nie otwarto odnośnika w przeglądarce: ") +
                                           (blad ? blad->message : "?"));
      g_clear_error(&blad);
    }
  }
  return TRUE;
}

WebKitWebView* AplikacjaGtk::widok(std::string_view etykieta) const {
  const Okno* okno = znajdz(etykieta);
  return okno ? okno->widok : nullptr;
}

GtkWindow* AplikacjaGtk::okno(std::string_view etykieta) const {
  const Okno* okno = znajdz(etykieta);
  return okno ? GTK_WINDOW(okno->okno) : nullptr;
}

AplikacjaGtk::Okno* AplikacjaGtk::znajdz(std::string_view etykieta) const {
  const auto it = okna_.find(etykieta);
  return it == okna_.end() ? nullptr : it->second.get();
}

int AplikacjaGtk::uruchom_petle() {
  petla_dziala_ = true;
  gtk_main();
  petla_dziala_ = false;
  return kod_wyjscia_;
}

void AplikacjaGtk::na_petli(std::function<void()> zadanie) {
  if (na_watku_petli()) {
    zadanie();
    return;
  }
  auto wlasne = std::make_unique<std::function<void()>>(std::move(zadanie));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer dane) -> gboolean {
        (*static_cast<std::function<void()>*>(dane))();
        return G_SOURCE_REMOVE;
      },
      wlasne.release(),
      [](gpointer dane) {
        std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(dane));
      });
}

bool AplikacjaGtk::zapytaj_petle(std::function<bool()> pytanie) {
  if (na_watku_petli()) return pytanie();
  if (!petla_dziala_) return false;
  auto obietnica = std::make_shared<std::promise<bool>>();
  auto odpowiedz = obietnica->get_future();
  na_petli([obietnica, pytanie = std::move(pytanie)] { obietnica->set_value(pytanie()); });
  if (odpowiedz.wait_for(kCzasNaOdpowiedzPetli) != std::future_status::ready) return false;
  return odpowiedz.get();
}

void AplikacjaGtk::dla_okna(std::string_view etykieta, std::function<void(Okno&)> dzialanie) {
  na_petli([this, etykieta = std::string(etykieta), dzialanie = std::move(dzialanie)] {
    if (Okno* okno = znajdz(etykieta)) dzialanie(*okno);
  });
}

std::shared_ptr<Stan> AplikacjaGtk::stan() const {
  std::lock_guard blokada(blokada_stanu_);
  return stan_;
}

void AplikacjaGtk::pokaz_okno_glowne() {
  na_petli([this] {
    Okno* glowne = znajdz(kOknoGlowne);
    if (glowne == nullptr) {
      axo::pokaz_okno_glowne(nullptr, wysrodkowano());
      return;
    }
    OknoGtk okno(GTK_WINDOW(glowne->okno));
    axo::pokaz_okno_glowne(&okno, wysrodkowano());
  });
}

bool AplikacjaGtk::okno_istnieje(std::string_view etykieta) {
  return zapytaj_petle(
      [this, etykieta = std::string(etykieta)] { return znajdz(etykieta) != nullptr; });
}

void AplikacjaGtk::pokaz_okno(std::string_view etykieta) {
  dla_okna(etykieta, [](Okno& okno) { gtk_window_present(GTK_WINDOW(okno.okno)); });
}

void AplikacjaGtk::ukryj_okno(std::string_view etykieta) {
  dla_okna(etykieta, [](Okno& okno) { gtk_widget_hide(okno.okno); });
}

void AplikacjaGtk::minimalizuj_okno(std::string_view etykieta) {
  dla_okna(etykieta, [](Okno& okno) { gtk_window_iconify(GTK_WINDOW(okno.okno)); });
}

void AplikacjaGtk::przelacz_maksymalizacje(std::string_view etykieta) {
  dla_okna(etykieta, [](Okno& okno) {
    GtkWindow* gtk_okno = GTK_WINDOW(okno.okno);
    if (gtk_window_is_maximized(gtk_okno)) {
      gtk_window_unmaximize(gtk_okno);
    } else {
      gtk_window_maximize(gtk_okno);
    }
  });
}

bool AplikacjaGtk::czy_zmaksymalizowane(std::string_view etykieta) {
  return zapytaj_petle([this, etykieta = std::string(etykieta)] {
    const Okno* okno = znajdz(etykieta);
    return okno != nullptr && gtk_window_is_maximized(GTK_WINDOW(okno->okno));
  });
}

bool AplikacjaGtk::czy_widoczne(std::string_view etykieta) {
  return zapytaj_petle([this, etykieta = std::string(etykieta)] {
    const Okno* okno = znajdz(etykieta);
    return okno != nullptr && gtk_widget_get_visible(okno->okno);
  });
}

bool AplikacjaGtk::czy_zminimalizowane(std::string_view etykieta) {
  return zapytaj_petle([this, etykieta = std::string(etykieta)] {
    const Okno* okno = znajdz(etykieta);
    GdkWindow* gdk = okno ? gtk_widget_get_window(okno->okno) : nullptr;
    return gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  });
}

// While a global shortcut's key grab is active, X tells GTK that its window lost the focus
// (FocusOut with NotifyGrab), so GTK's "is-active" is false exactly when the window shortcut
// asks. On X11 the server's input focus is asked instead: it stays where it was during a grab.
bool AplikacjaGtk::czy_aktywne(std::string_view etykieta) {
  return zapytaj_petle([this, etykieta = std::string(etykieta)] {
    const Okno* okno = znajdz(etykieta);
    if (okno == nullptr) return false;
    GdkWindow* gdk = gtk_widget_get_window(okno->okno);
    if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) {
      return gtk_window_is_active(GTK_WINDOW(okno->okno)) != FALSE;
    }
    Display* ekran = GDK_WINDOW_XDISPLAY(gdk);
    const Window wlasne = GDK_WINDOW_XID(gdk);
    Window skupione = None;
    int powrot = 0;
    XGetInputFocus(ekran, &skupione, &powrot);
    // The focus may sit on a child of the toplevel (GDK's focus window).
    gdk_x11_display_error_trap_push(gdk_window_get_display(gdk));
    bool wynik = false;
    for (int glebokosc = 0; glebokosc < 16 && skupione != None && skupione != PointerRoot;
         ++glebokosc) {
      if (skupione == wlasne) {
        wynik = true;
        break;
      }
      Window korzen = None;
      Window rodzic = None;
      Window* dzieci = nullptr;
      unsigned liczba = 0;
      if (!XQueryTree(ekran, skupione, &korzen, &rodzic, &dzieci, &liczba)) break;
      if (dzieci != nullptr) XFree(dzieci);
      if (rodzic == korzen) break;
      skupione = rodzic;
    }
    gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(gdk));
    return wynik;
  });
}

void AplikacjaGtk::zamknij_okno(std::string_view etykieta) {
  // The same close request as the window manager's button, so the close hook decides (the main
  // window hides). GTK delivers it from an idle callback, so a page that asks to close its own
  // window still gets its answer first.
  dla_okna(etykieta, [](Okno& okno) { gtk_window_close(GTK_WINDOW(okno.okno)); });
}

void AplikacjaGtk::zamknij(Okno& okno) {
  if (okno.etykieta == kOknoGlowne) {
    gtk_widget_hide(okno.okno);
    return;
  }
  // Destroyed from the loop's next turn: the request may come from the page of this very window,
  // whose call is still being answered. Found again by label, as it may be gone by then.
  auto* etykieta = new std::string(okno.etykieta);
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer d) -> gboolean {
        auto* app = static_cast<AplikacjaGtk*>(aplikacja());
        const auto* etykieta = static_cast<std::string*>(d);
        if (app != nullptr) {
          if (Okno* okno = app->znajdz(*etykieta)) gtk_widget_destroy(okno->okno);
        }
        return G_SOURCE_REMOVE;
      },
      etykieta, [](gpointer d) { delete static_cast<std::string*>(d); });
}

void AplikacjaGtk::rozpocznij_przeciaganie(std::string_view etykieta, int przycisk) {
  dla_okna(etykieta, [przycisk](Okno& okno) {
    GdkDisplay* ekran = gtk_widget_get_display(okno.okno);
    GdkDevice* wskaznik = gdk_seat_get_pointer(gdk_display_get_default_seat(ekran));
    if (wskaznik == nullptr) return;
    int x = 0;
    int y = 0;
    gdk_device_get_position(wskaznik, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(okno.okno), przycisk, x, y, GDK_CURRENT_TIME);
  });
}

void AplikacjaGtk::wyslij_zdarzenie(std::string_view nazwa, std::string_view dane_json,
                                    std::string_view etykieta) {
  na_petli([this, nazwa = std::string(nazwa), dane = std::string(dane_json),
            etykieta = std::string(etykieta)] {
    for (const auto& [nazwa_okna, okno] : okna_) {
      if (etykieta == kWszystkieOkna || etykieta == nazwa_okna) {
        wyslij_zdarzenie_do_strony(okno->widok, nazwa, dane);
      }
    }
  });
}

void AplikacjaGtk::zakoncz(int kod) {
  if (!na_watku_petli() && !petla_dziala_) std::exit(kod);
  na_petli([this, kod] {
    kod_wyjscia_ = kod;
    if (gtk_main_level() > 0) {
      gtk_main_quit();
    } else {
      std::exit(kod);
    }
  });
}

void AplikacjaGtk::dopisz_do_dziennika(std::string_view tekst) {
  if (const auto plik = plik_dziennika()) axo::dopisz_do_dziennika(*plik, tekst);
}

std::optional<std::string> AplikacjaGtk::pokaz_powiadomienie(std::string_view tytul,
                                                             std::string_view tresc) {
  auto wynik = std::make_shared<std::optional<std::string>>();
  const bool odpowiedziala =
      zapytaj_petle([this, wynik, tytul = std::string(tytul), tresc = std::string(tresc)] {
        if (!powiadomienia_) {
          powiadomienia_ = std::make_unique<Powiadomienia>(
              [this](const std::string& token) { aktywuj_okno_glowne(token); });
        }
        *wynik = powiadomienia_->pokaz(tytul, tresc);
        return true;
      });
  if (!odpowiedziala) return std::string("usługa powiadomień nie odpowiedziała");
  return *wynik;
}

void AplikacjaGtk::aktywuj_okno_glowne(const std::string& token) {
  // With the server's activation token the desktop lets the window take the focus (on Wayland
  // through xdg-activation; on X11 it names the startup sequence).
  if (Okno* glowne = znajdz(kOknoGlowne); glowne != nullptr && !token.empty()) {
    gtk_window_set_startup_id(GTK_WINDOW(glowne->okno), token.c_str());
  }
  pokaz_okno_glowne();
}

Autostart& AplikacjaGtk::autostart() {
  if (!autostart_) autostart_ = std::make_unique<AutostartXdg>();
  return *autostart_;
}

void AplikacjaGtk::ustaw_skroty(std::unique_ptr<SkrotyGlobalne> skroty) {
  skroty_ = std::move(skroty);
}

void AplikacjaGtk::zarejestruj_skroty(const std::vector<OpisSkrotu>& skroty,
                                      SkrotyGlobalne::Wynik wynik) {
  if (!skroty_) {
    for (const auto& skrot : skroty) wynik(skrot, "brak mechanizmu skrótów globalnych", "");
    return;
  }
  skroty_->zarejestruj(skroty, std::move(wynik));
}

std::shared_ptr<Zasobnik> AplikacjaGtk::utworz_zasobnik(const OpisZasobnika& opis,
                                                        ObslugaZasobnika obsluga) {
  zasobnik_ = utworz_zasobnik_sni(opis, std::move(obsluga),
                                  katalog_interfejsu() / "logo" / "axo-sygnet.svg",
                                  [this](std::string_view wiersz) { dopisz_do_dziennika(wiersz); });
  return zasobnik_;
}

std::filesystem::path AplikacjaGtk::katalog_konfiguracji() {
  auto katalog = platforma::katalog_konfiguracji();
  if (!katalog) {
    throw std::runtime_error(
        "katalog konfiguracji: nie ustalono katalogu domowego (brak HOME i XDG_CONFIG_HOME)");
  }
  return *katalog;
}

std::unique_ptr<MagazynKlucza> AplikacjaGtk::utworz_magazyn(const std::string& cel) {
  return utworz_magazyn_systemowy(cel);
}

void AplikacjaGtk::zarejestruj_stan(std::shared_ptr<Stan> stan) {
  std::lock_guard blokada(blokada_stanu_);
  stan_ = std::move(stan);
}

}  // namespace axo::platforma
