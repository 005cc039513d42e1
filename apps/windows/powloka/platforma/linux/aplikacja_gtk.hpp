#pragma once
// The application on GTK 3 and WebKitGTK: one shared web context serving the app scheme, the
// windows by label, the main-window routine, events to pages and the exit request.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "lib/konfiguracja.hpp"
#include "lib/uruchomienie.hpp"
#include "platforma/aplikacja.hpp"
#include "platforma/linux/gobiekt.hpp"
#include "platforma/linux/powiadomienia.hpp"
#include "platforma/okna_pomocnicze.hpp"

namespace axo::platforma {

class AplikacjaGtk final : public Aplikacja, public UslugiStartu, public OknaPomocnicze {
 public:
  // Call on the thread that runs the GTK main loop, after gtk_init. Registers itself as the
  // process's application until destroyed.
  AplikacjaGtk();
  ~AplikacjaGtk() override;
  AplikacjaGtk(const AplikacjaGtk&) = delete;
  AplikacjaGtk& operator=(const AplikacjaGtk&) = delete;

  // Creates a window from its configuration with a web view showing its document, connected to
  // the command bridge. Event-loop thread only. Gives the window's web view (the existing one
  // when a window with that label is already there).
  WebKitWebView* utworz_okno(const KonfiguracjaOkna& konfiguracja);
  // The web view of the window `etykieta`, or null. Event-loop thread only.
  WebKitWebView* widok(std::string_view etykieta) const;
  GtkWindow* okno(std::string_view etykieta) const;

  WebKitWebContext* kontekst() const { return kontekst_.get(); }

  // Runs the event loop until `zakoncz`; gives the exit code.
  int uruchom_petle();

  // Aplikacja
  std::shared_ptr<Stan> stan() const override;
  void pokaz_okno_glowne() override;
  bool okno_istnieje(std::string_view etykieta) override;
  void pokaz_okno(std::string_view etykieta) override;
  void ukryj_okno(std::string_view etykieta) override;
  void minimalizuj_okno(std::string_view etykieta) override;
  void przelacz_maksymalizacje(std::string_view etykieta) override;
  bool czy_zmaksymalizowane(std::string_view etykieta) override;
  bool czy_widoczne(std::string_view etykieta) override;
  bool czy_zminimalizowane(std::string_view etykieta) override;
  bool czy_aktywne(std::string_view etykieta) override;
  void zamknij_okno(std::string_view etykieta) override;
  void rozpocznij_przeciaganie(std::string_view etykieta, int przycisk) override;
  void wyslij_zdarzenie(std::string_view nazwa, std::string_view dane_json,
                        std::string_view etykieta) override;
  void zakoncz(int kod) override;
  void dopisz_do_dziennika(std::string_view tekst) override;
  std::optional<std::string> pokaz_powiadomienie(std::string_view tytul,
                                                 std::string_view tresc) override;
  Autostart& autostart() override;

  // The global-shortcut facility, installed before the start-up routine registers them.
  void ustaw_skroty(std::unique_ptr<SkrotyGlobalne> skroty);
  OknaPomocnicze* okna_pomocnicze() override { return this; }

  // OknaPomocnicze (okna_pomocnicze_gtk.cpp)
  std::string zaznaczenie() override;
  std::optional<Punkt> pozycja_wskaznika() override;
  std::optional<Prostokat> monitor_w_punkcie(Punkt punkt) override;
  std::optional<Prostokat> monitor_glowny() override;
  WynikUtworzenia utworz_okno_pomocnicze(const KonfiguracjaOkna& konfiguracja) override;
  std::optional<Rozmiar> rozmiar_zewnetrzny(std::string_view etykieta) override;
  void przesun_okno(std::string_view etykieta, Punkt polozenie) override;
  void pokaz_okno_pomocnicze(std::string_view etykieta, bool skup) override;

  // UslugiStartu
  std::filesystem::path katalog_konfiguracji() override;
  std::unique_ptr<MagazynKlucza> utworz_magazyn(const std::string& cel) override;
  void zarejestruj_stan(std::shared_ptr<Stan> stan) override;
  void zarejestruj_skroty(const std::vector<OpisSkrotu>& skroty,
                          SkrotyGlobalne::Wynik wynik) override;
  std::shared_ptr<Zasobnik> utworz_zasobnik(const OpisZasobnika& opis,
                                            ObslugaZasobnika obsluga) override;

 private:
  struct Okno {
    std::string etykieta;
    std::string dokument;       // the only document a helper window may show
    GtkWidget* okno = nullptr;  // owned by GTK's toplevel list until destroyed
    WebKitWebView* widok = nullptr;
    AplikacjaGtk* aplikacja = nullptr;
  };

  bool na_watku_petli() const { return std::this_thread::get_id() == watek_petli_; }
  // Runs `zadanie` on the event-loop thread (at once when already there).
  void na_petli(std::function<void()> zadanie);
  // Runs `pytanie` on the event-loop thread and waits for its answer (false if it never comes).
  bool zapytaj_petle(std::function<bool()> pytanie);
  // The same for any answer: nullopt when the loop does not answer in time.
  template <typename T>
  std::optional<T> zapytaj_petle_o(std::function<std::optional<T>()> pytanie);
  void dla_okna(std::string_view etykieta, std::function<void(Okno&)> dzialanie);
  Okno* znajdz(std::string_view etykieta) const;
  void zamknij(Okno& okno);
  void polacz_automatyzacje();
  // The default action of a notification: the main window forward, with the server's token.
  void aktywuj_okno_glowne(const std::string& token);

  static gboolean przy_zamykaniu(GtkWidget* okno, GdkEvent* zdarzenie, gpointer dane);
  static void przy_zniszczeniu(GtkWidget* okno, gpointer dane);
  static gboolean przy_decyzji(WebKitWebView* widok, WebKitPolicyDecision* decyzja,
                               WebKitPolicyDecisionType typ, gpointer dane);

  std::thread::id watek_petli_;
  GObiekt<WebKitWebContext> kontekst_;
  bool automatyzacja_ = false;
  bool zamykanie_ = false;  // set while the application is being destroyed
  std::map<std::string, std::unique_ptr<Okno>, std::less<>> okna_;
  mutable std::mutex blokada_stanu_;
  std::shared_ptr<Stan> stan_;
  int kod_wyjscia_ = 0;
  std::unique_ptr<Powiadomienia> powiadomienia_;  // made on the first notification
  std::unique_ptr<Autostart> autostart_;
  std::unique_ptr<SkrotyGlobalne> skroty_;
  std::shared_ptr<Zasobnik> zasobnik_;
  std::atomic<bool> petla_dziala_{false};
};

}  // namespace axo::platforma
