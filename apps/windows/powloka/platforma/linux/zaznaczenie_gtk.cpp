/*
 * Asks GTK for the selected text and delivers it through a callback, falling back to the clipboard
 * when a Wayland display gives none. One heap-allocated Prosba carries the callbacks through the
 * asynchronous steps; the GTK callback that receives the raw pointer takes ownership again and
 * either finishes the request or releases it to the next step.
 */
#include "platforma/linux/zaznaczenie_gtk.hpp"

#include <gdk/gdkx.h>

#include <atomic>
#include <memory>

namespace axo::platforma {

namespace {

struct Prosba {
  std::function<void(std::string)> gotowe;
  std::function<void(std::string_view)> dziennik;
  GdkDisplay* ekran;
};

void ze_schowka(GtkClipboard*, const gchar* tekst, gpointer dane) {
  std::unique_ptr<Prosba> prosba(static_cast<Prosba*>(dane));
  prosba->gotowe(tekst != nullptr ? tekst : "");
}

void z_zaznaczenia(GtkClipboard*, const gchar* tekst, gpointer dane) {
  std::unique_ptr<Prosba> prosba(static_cast<Prosba*>(dane));
  // On X11 a null text is the final answer and becomes an empty string; only other displays go on.
  if (tekst != nullptr || GDK_IS_X11_DISPLAY(prosba->ekran)) {
    prosba->gotowe(tekst != nullptr ? tekst : "");
    return;
  }
  // Wayland without a primary selection (or nothing in it): the clipboard's text is the closest
  // thing the compositor lets us read.
  static std::atomic<bool> zgloszono{false};
  if (!zgloszono.exchange(true)) {
    prosba->dziennik("pomocnik: kompozytor nie udostępnia zaznaczenia, użyto tekstu ze schowka");
  }
  GtkClipboard* schowek = gtk_clipboard_get_for_display(prosba->ekran, GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_request_text(schowek, ze_schowka, prosba.release());
}

}  // namespace

void popros_o_zaznaczenie(GdkDisplay* ekran, std::function<void(std::string)> gotowe,
                          std::function<void(std::string_view)> dziennik) {
  if (ekran == nullptr) {
    // Without a display the callback runs at once, before this function returns.
    gotowe("");
    return;
  }
  auto prosba = std::make_unique<Prosba>(Prosba{std::move(gotowe), std::move(dziennik), ekran});
  GtkClipboard* zaznaczenie = gtk_clipboard_get_for_display(ekran, GDK_SELECTION_PRIMARY);
  gtk_clipboard_request_text(zaznaczenie, z_zaznaczenia, prosba.release());
}

}  // namespace axo::platforma
