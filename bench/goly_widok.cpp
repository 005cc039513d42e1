// Baseline for the start-up benchmark: one GTK window with one WebKit web view showing a small
// static page, nothing else. Run with AXO_POMIAR_STARTU=zakoncz it prints its first paint and
// ends.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "lib/fazy_startu.hpp"
#include "platforma/linux/pierwsze_malowanie.hpp"

namespace {

constexpr const char* kStrona =
    "<!doctype html><html lang=\"pl\"><head><meta charset=\"utf-8\"><title>Kelvra Axo</title>"
    "<style>body{margin:0;display:grid;place-items:center;height:100vh;background:#111;"
    "color:#eee;font:32px sans-serif}</style></head><body><h1>Kelvra Axo</h1></body></html>";

}  // namespace

int main(int argc, char** argv) {
  axo::oznacz_faze("proces");
  gtk_init(&argc, &argv);
  axo::oznacz_faze("gtk");
  GtkWidget* okno = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(okno), "Kelvra Axo");
  gtk_window_set_default_size(GTK_WINDOW(okno), 1200, 800);
  gtk_window_set_position(GTK_WINDOW(okno), GTK_WIN_POS_CENTER);
  g_signal_connect(okno, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* widok = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(okno), widok);
  if (axo::pomiar_startu_wlaczony()) {
    axo::platforma::mierz_pierwsze_malowanie(WEBKIT_WEB_VIEW(widok), [] { gtk_main_quit(); });
  }
  axo::oznacz_faze("okno");
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(widok), kStrona, "about:blank");
  axo::oznacz_faze("strona-zadana");
  gtk_widget_show_all(okno);
  gtk_main();
  return 0;
}
