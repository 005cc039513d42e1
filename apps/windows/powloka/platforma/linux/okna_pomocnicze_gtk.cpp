// The helper windows' platform operations of AplikacjaGtk. GDK works in logical pixels; the
// shell's placement works in physical ones, so every coordinate and size is scaled here.

#include <gdk/gdkx.h>

#include <chrono>
#include <future>
#include <memory>

#include "platforma/linux/aplikacja_gtk.hpp"
#include "platforma/linux/zaznaczenie_gtk.hpp"

namespace axo::platforma {

namespace {

// The selection's owner is another program; one that does not answer in this time counts as
// holding nothing.
constexpr auto kCzasNaZaznaczenie = std::chrono::milliseconds(1500);
constexpr auto kCzasNaOdpowiedzPetli = std::chrono::seconds(5);

int skala_ekranu(GdkDisplay* ekran) {
  GdkMonitor* monitor = gdk_display_get_monitor(ekran, 0);
  return monitor != nullptr ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
}

std::optional<Prostokat> prostokat_monitora(GdkMonitor* monitor) {
  GdkRectangle r{};
  gdk_monitor_get_geometry(monitor, &r);
  const int skala = std::max(1, gdk_monitor_get_scale_factor(monitor));
  if (r.width <= 0 || r.height <= 0) return std::nullopt;
  return Prostokat{r.x * skala, r.y * skala, static_cast<std::uint32_t>(r.width * skala),
                   static_cast<std::uint32_t>(r.height * skala)};
}

// The monitor whose full bounds contain the point (physical pixels). GDK's own lookup answers
// the nearest monitor for a point outside all of them, which is not wanted here.
std::optional<Prostokat> monitor_zawierajacy(Punkt p) {
  GdkDisplay* ekran = gdk_display_get_default();
  if (ekran == nullptr) return std::nullopt;
  for (int i = 0; i < gdk_display_get_n_monitors(ekran); ++i) {
    const auto m = prostokat_monitora(gdk_display_get_monitor(ekran, i));
    if (!m) continue;
    const std::int64_t dx = std::int64_t{p.x} - m->x;
    const std::int64_t dy = std::int64_t{p.y} - m->y;
    if (dx >= 0 && dy >= 0 && dx < m->szerokosc && dy < m->wysokosc) return m;
  }
  return std::nullopt;
}

}  // namespace

template <typename T>
std::optional<T> AplikacjaGtk::zapytaj_petle_o(std::function<std::optional<T>()> pytanie) {
  if (na_watku_petli()) return pytanie();
  if (!petla_dziala_) return std::nullopt;
  auto obietnica = std::make_shared<std::promise<std::optional<T>>>();
  auto odpowiedz = obietnica->get_future();
  na_petli([obietnica, pytanie = std::move(pytanie)] { obietnica->set_value(pytanie()); });
  if (odpowiedz.wait_for(kCzasNaOdpowiedzPetli) != std::future_status::ready) return std::nullopt;
  return odpowiedz.get();
}

std::string AplikacjaGtk::zaznaczenie() {
  if (na_watku_petli() || !petla_dziala_) return std::string();
  auto obietnica = std::make_shared<std::promise<std::string>>();
  auto odpowiedz = obietnica->get_future();
  na_petli([this, obietnica] {
    popros_o_zaznaczenie(
        gdk_display_get_default(), [obietnica](std::string tekst) { obietnica->set_value(tekst); },
        [this](std::string_view wiersz) { dopisz_do_dziennika(wiersz); });
  });
  if (odpowiedz.wait_for(kCzasNaZaznaczenie) != std::future_status::ready) return std::string();
  return odpowiedz.get();
}

std::optional<Punkt> AplikacjaGtk::pozycja_wskaznika() {
  return zapytaj_petle_o<Punkt>([]() -> std::optional<Punkt> {
    GdkDisplay* ekran = gdk_display_get_default();
    // Only X11 tells a program where the pointer is outside its own windows.
    if (ekran == nullptr || !GDK_IS_X11_DISPLAY(ekran)) return std::nullopt;
    GdkDevice* wskaznik = gdk_seat_get_pointer(gdk_display_get_default_seat(ekran));
    if (wskaznik == nullptr) return std::nullopt;
    int x = 0;
    int y = 0;
    gdk_device_get_position(wskaznik, nullptr, &x, &y);
    const int skala = skala_ekranu(ekran);
    return Punkt{x * skala, y * skala};
  });
}

std::optional<Prostokat> AplikacjaGtk::monitor_w_punkcie(Punkt punkt) {
  return zapytaj_petle_o<Prostokat>([punkt] { return monitor_zawierajacy(punkt); });
}

std::optional<Prostokat> AplikacjaGtk::monitor_glowny() {
  return zapytaj_petle_o<Prostokat>([] { return monitor_zawierajacy({0, 0}); });
}

WynikUtworzenia AplikacjaGtk::utworz_okno_pomocnicze(const KonfiguracjaOkna& konfiguracja) {
  const auto wynik = zapytaj_petle_o<Utworzenie>([this, &konfiguracja] {
    if (znajdz(konfiguracja.etykieta) != nullptr) return Utworzenie::istnialo;
    utworz_okno(konfiguracja);
    return Utworzenie::utworzono;
  });
  if (!wynik) return std::string("pętla zdarzeń nie odpowiada");
  return *wynik;
}

std::optional<Rozmiar> AplikacjaGtk::rozmiar_zewnetrzny(std::string_view etykieta) {
  return zapytaj_petle_o<Rozmiar>(
      [this, etykieta = std::string(etykieta)]() -> std::optional<Rozmiar> {
        const Okno* okno = znajdz(etykieta);
        if (okno == nullptr) return std::nullopt;
        GtkWindow* gtk_okno = GTK_WINDOW(okno->okno);
        gtk_widget_realize(okno->okno);
        int szerokosc = 0;
        int wysokosc = 0;
        gtk_window_get_size(gtk_okno, &szerokosc, &wysokosc);
        if (szerokosc <= 0 || wysokosc <= 0) return std::nullopt;
        // Helper windows have no frame: the inner size is the outer one.
        const int skala = std::max(1, gtk_widget_get_scale_factor(okno->okno));
        return Rozmiar{static_cast<std::uint32_t>(szerokosc * skala),
                       static_cast<std::uint32_t>(wysokosc * skala)};
      });
}

void AplikacjaGtk::przesun_okno(std::string_view etykieta, Punkt polozenie) {
  dla_okna(etykieta, [polozenie](Okno& okno) {
    const int skala = std::max(1, gtk_widget_get_scale_factor(okno.okno));
    gtk_window_move(GTK_WINDOW(okno.okno), polozenie.x / skala, polozenie.y / skala);
  });
}

void AplikacjaGtk::pokaz_okno_pomocnicze(std::string_view etykieta, bool skup) {
  dla_okna(etykieta, [skup](Okno& okno) {
    GtkWindow* gtk_okno = GTK_WINDOW(okno.okno);
    gtk_widget_show(okno.okno);
    if (!skup) return;
    // With the X server's current time a window manager that prevents focus stealing still
    // gives the focus: the request comes from the user's key press or click.
    GdkWindow* gdk = gtk_widget_get_window(okno.okno);
    if (gdk != nullptr && GDK_IS_X11_WINDOW(gdk)) {
      gtk_window_present_with_time(gtk_okno, gdk_x11_get_server_time(gdk));
    } else {
      gtk_window_present(gtk_okno);
    }
  });
}

}  // namespace axo::platforma
