/*
 * Puts an icon with a menu into the desktop's notification area by answering D-Bus calls from the
 * panel. The constructor prepares the images and the menu and then, if there is a session bus,
 * exports both, takes a bus name and starts watching for the panel's watcher service. When the
 * watcher shows up, the item registers with it under that name, and the panel can then read
 * properties and call methods here. User actions go out through the handlers in obsluga_, and
 * check marks come in through zaznacz, which moves the change to the event loop.
 */
#include "platforma/linux/zasobnik_sni.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/konfiguracja.hpp"
#include "platforma/linux/gobiekt.hpp"

namespace axo::platforma {

namespace {

constexpr const char* kSciezkaElementu = "/StatusNotifierItem";
constexpr const char* kSciezkaMenu = "/MenuBar";
constexpr const char* kObserwator = "org.kde.StatusNotifierWatcher";

// Every property listed here is answered by wlasciwosc with a value of the declared type, so a
// change here needs a matching change there. The signals are only declared: the code here emits
// none, and title and icon stay as they were at construction.
constexpr const char* kOpisInterfejsu = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The icon in the theme-independent form: ARGB32 in network byte order, one image per size.
GVariant* obrazy_ikony(const std::filesystem::path& plik) {
  GVariantBuilder obrazy;
  g_variant_builder_init(&obrazy, G_VARIANT_TYPE("a(iiay)"));
  // Each pass adds one image. The file is scaled to fit the square with its proportions kept, so a
  // 200 by 100 picture gives 64 by 32 in the last pass; that is why width and height are read back
  // from the pixbuf.
  for (const int rozmiar : {16, 22, 24, 32, 48, 64}) {
    GError* blad = nullptr;
    GObiekt<GdkPixbuf> obraz(
        gdk_pixbuf_new_from_file_at_size(plik.c_str(), rozmiar, rozmiar, &blad));
    if (!obraz) {
      GBlad zwolnij(blad);
      break;  // no icon file: the host falls back to the icon name
    }
    // The loop below steps four bytes per pixel, so an image without alpha, at three bytes, first
    // gets an opaque alpha channel. FALSE means that no colour is turned transparent.
    if (!gdk_pixbuf_get_has_alpha(obraz.get())) {
      obraz.reset(gdk_pixbuf_add_alpha(obraz.get(), FALSE, 0, 0, 0));
    }
    const int w = gdk_pixbuf_get_width(obraz.get());
    const int h = gdk_pixbuf_get_height(obraz.get());
    // Rows may be padded at the end, so the source steps by the rowstride while the target is
    // packed at w * 4 bytes a row.
    const int krok = gdk_pixbuf_get_rowstride(obraz.get());
    const guchar* piksele = gdk_pixbuf_read_pixels(obraz.get());
    std::vector<guchar> argb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const guchar* rgba = piksele + y * krok + x * 4;
        guchar* cel = argb.data() + (static_cast<std::size_t>(y) * w + x) * 4;
        // Alpha moves to the front: R, G, B, A of 10, 20, 30, 255 becomes 255, 10, 20, 30. Writing
        // single bytes makes the result independent of the machine's byte order.
        cel[0] = rgba[3];
        cel[1] = rgba[0];
        cel[2] = rgba[1];
        cel[3] = rgba[2];
      }
    }
    // The byte array is copied into the variant, so argb may go at the end of the pass. The @ in
    // the format takes the ready-made variant together with its floating reference.
    g_variant_builder_add(
        &obrazy, "(ii@ay)", w, h,
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
  }
  return g_variant_builder_end(&obrazy);
}

class ZasobnikSni final : public Zasobnik {
 public:
  ZasobnikSni(const OpisZasobnika& opis, ObslugaZasobnika obsluga,
              const std::filesystem::path& ikona, std::function<void(std::string_view)> dziennik)
      : opis_(opis), obsluga_(std::move(obsluga)), dziennik_(std::move(dziennik)) {
    ikona_ = g_variant_ref_sink(obrazy_ikony(ikona));
    // Built before the bus is tried, so that zaznacz finds its items even when there is no bus.
    zbuduj_menu();
    GError* blad = nullptr;
    magistrala_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &blad));
    if (!magistrala_) {
      GBlad zwolnij(blad);
      dziennik_("zasobnik: brak magistrali sesji D-Bus, ikona w zasobniku niedostępna (" +
                std::string(blad->message) + ")");
      // The object stays usable without a bus: rejestracja_ and obserwacja_ remain 0 and nazwa_
      // empty, so the destructor skips the D-Bus steps.
      return;
    }
    wystaw();
  }

  ~ZasobnikSni() override {
    // The watch goes first so that no further watcher callback arrives with a pointer to this
    // object.
    if (obserwacja_ != 0) g_bus_unwatch_name(obserwacja_);
    if (magistrala_ && rejestracja_ != 0) {
      g_dbus_connection_unregister_object(magistrala_.get(), rejestracja_);
    }
    if (magistrala_ && !nazwa_.empty()) {
      g_dbus_connection_call(magistrala_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "ReleaseName",
                             g_variant_new("(s)", nazwa_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                             -1, nullptr, nullptr, nullptr);
    }
    // pozycje_ holds borrowed pointers, so this must run while the root still keeps the items
    // alive. Disconnecting matters because an item that someone else still references would
    // otherwise call przy_pozycji with a dead pointer.
    for (auto& [id, pozycja] : pozycje_) {
      g_signal_handlers_disconnect_by_data(pozycja, this);
    }
    serwer_.reset();
    korzen_.reset();
    if (ikona_ != nullptr) g_variant_unref(ikona_);
  }

  // The text is copied into a heap task, since the view may not outlive the call. GLib runs the
  // task at once when the calling thread can own the default context and otherwise queues it
  // there; the second lambda frees the task once it is done.
  void zaznacz(std::string_view identyfikator, bool zaznaczona) override {
    auto* ja = this;
    const std::string id(identyfikator);
    // dbusmenu objects belong to the event-loop thread.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer dane) -> gboolean {
          auto* zadanie = static_cast<std::pair<ZasobnikSni*, std::pair<std::string, bool>>*>(dane);
          zadanie->first->zaznacz_na_petli(zadanie->second.first, zadanie->second.second);
          return G_SOURCE_REMOVE;
        },
        new std::pair<ZasobnikSni*, std::pair<std::string, bool>>(ja, {id, zaznaczona}),
        [](gpointer dane) {
          delete static_cast<std::pair<ZasobnikSni*, std::pair<std::string, bool>>*>(dane);
        });
  }

 private:
  void zaznacz_na_petli(const std::string& id, bool zaznaczona) {
    const auto it = pozycje_.find(id);
    if (it == pozycje_.end()) return;
    dbusmenu_menuitem_property_set_int(it->second, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                       zaznaczona ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED
                                                  : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
  }

  void zbuduj_menu() {
    korzen_.reset(dbusmenu_menuitem_new());
    for (const PozycjaMenu& opis : opis_.menu) {
      DbusmenuMenuitem* pozycja = dbusmenu_menuitem_new();
      if (opis.rodzaj == RodzajPozycji::separator) {
        dbusmenu_menuitem_property_set(pozycja, DBUSMENU_MENUITEM_PROP_TYPE,
                                       DBUSMENU_CLIENT_TYPES_SEPARATOR);
      } else {
        dbusmenu_menuitem_property_set(pozycja, DBUSMENU_MENUITEM_PROP_LABEL,
                                       opis.etykieta.c_str());
        dbusmenu_menuitem_property_set_bool(pozycja, DBUSMENU_MENUITEM_PROP_ENABLED, TRUE);
        if (opis.rodzaj == RodzajPozycji::wyboru) {
          dbusmenu_menuitem_property_set(pozycja, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE,
                                         DBUSMENU_MENUITEM_TOGGLE_CHECK);
          dbusmenu_menuitem_property_set_int(pozycja, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                             opis.zaznaczona
                                                 ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED
                                                 : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
        }
        // The signal hands over only the item, so its identifier travels with it as a copy that
        // g_free releases together with the item.
        g_object_set_data_full(G_OBJECT(pozycja), "axo-id", g_strdup(opis.identyfikator.c_str()),
                               g_free);
        g_signal_connect(pozycja, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                         G_CALLBACK(&ZasobnikSni::przy_pozycji), this);
        // Identifiers have to be distinct: a repeated one replaces the earlier entry, and zaznacz
        // then reaches only the later item.
        pozycje_[opis.identyfikator] = pozycja;
      }
      dbusmenu_menuitem_child_append(korzen_.get(), pozycja);
      g_object_unref(pozycja);  // the parent holds it
    }
  }

  // Runs when the user picks an item. The check mark is not flipped here; whoever handles the
  // choice has to call zaznacz to show the new state.
  static void przy_pozycji(DbusmenuMenuitem* pozycja, guint, gpointer dane) {
    auto* ja = static_cast<ZasobnikSni*>(dane);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(pozycja), "axo-id"));
    if (id != nullptr && ja->obsluga_.przy_pozycji) ja->obsluga_.przy_pozycji(*ja, id);
  }

  // Exports everything before anyone is told about it: first the item object, then the menu, then
  // the bus name, and the watch last. A host may read the properties and the menu as soon as it
  // learns the name, so the later steps rely on the earlier ones.
  void wystaw() {
    GError* blad = nullptr;
    GDBusNodeInfo* wezel = g_dbus_node_info_new_for_xml(kOpisInterfejsu, &blad);
    if (wezel == nullptr) {
      GBlad zwolnij(blad);
      throw std::runtime_error(std::string("zasobnik: ") + blad->message);
    }
    static const GDBusInterfaceVTable tabela{
        &ZasobnikSni::metoda, &ZasobnikSni::wlasciwosc, nullptr, {}};
    rejestracja_ = g_dbus_connection_register_object(
        magistrala_.get(), kSciezkaElementu, wezel->interfaces[0], &tabela, this, nullptr, &blad);
    g_dbus_node_info_unref(wezel);
    if (rejestracja_ == 0) {
      GBlad zwolnij(blad);
      throw std::runtime_error(std::string("zasobnik: ") + blad->message);
    }
    serwer_.reset(dbusmenu_server_new(kSciezkaMenu));
    dbusmenu_server_set_root(serwer_.get(), korzen_.get());

    // The conventional well-known name of an item; taken synchronously so that the watcher
    // finds its owner when we register.
    nazwa_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    GVariant* odpowiedz = g_dbus_connection_call_sync(
        magistrala_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", nazwa_.c_str(), 4u /* DO_NOT_QUEUE */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &blad);
    if (odpowiedz == nullptr) {
      GBlad zwolnij(blad);
      throw std::runtime_error(std::string("zasobnik: ") + blad->message);
    }
    g_variant_unref(odpowiedz);

    // Reports the present state once and each later change, so a watcher that starts after the
    // program, or restarts, leads to a registration.
    obserwacja_ = g_bus_watch_name_on_connection(
        magistrala_.get(), kObserwator, G_BUS_NAME_WATCHER_FLAGS_NONE,
        &ZasobnikSni::obserwator_jest, &ZasobnikSni::obserwatora_brak, this, nullptr);
  }

  static void obserwator_jest(GDBusConnection* magistrala, const gchar*, const gchar*,
                              gpointer dane) {
    auto* ja = static_cast<ZasobnikSni*>(dane);
    // Asynchronous, so a slow watcher does not hold up the event loop. A lambda without captures
    // fits GLib's C callback type, and the object comes back as d.
    g_dbus_connection_call(
        magistrala, kObserwator, "/StatusNotifierWatcher", kObserwator,
        "RegisterStatusNotifierItem", g_variant_new("(s)", ja->nazwa_.c_str()), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* zrodlo, GAsyncResult* wynik, gpointer d) {
          GError* blad = nullptr;
          GVariant* odpowiedz =
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(zrodlo), wynik, &blad);
          auto* zasobnik = static_cast<ZasobnikSni*>(d);
          if (odpowiedz == nullptr) {
            GBlad zwolnij(blad);
            zasobnik->dziennik_(std::string("zasobnik: rejestracja nieudana (") + blad->message +
                                ")");
            return;
          }
          g_variant_unref(odpowiedz);
          zasobnik->dziennik_("zasobnik: ikona zarejestrowana");
        },
        ja);
  }

  // Only the first absence is logged: the one at start-up, or a panel that went away.
  static void obserwatora_brak(GDBusConnection*, const gchar*, gpointer dane) {
    auto* ja = static_cast<ZasobnikSni*>(dane);
    if (ja->brak_zgloszony_) return;
    ja->brak_zgloszony_ = true;
    ja->dziennik_(
        "zasobnik: brak obszaru powiadomień (org.kde.StatusNotifierWatcher), ikona pojawi się, "
        "gdy będzie dostępny");
  }

  static void metoda(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* nazwa,
                     GVariant*, GDBusMethodInvocation* wywolanie, gpointer dane) {
    auto* ja = static_cast<ZasobnikSni*>(dane);
    // Answered before the handler runs, so the host does not wait for it. None of the methods has
    // an out argument, so an empty reply suits them all.
    g_dbus_method_invocation_return_value(wywolanie, nullptr);
    if (g_strcmp0(nazwa, "Activate") == 0 && ja->obsluga_.przy_aktywacji) {
      ja->obsluga_.przy_aktywacji();
    }
    // ContextMenu: every host we know shows the exported menu itself; SecondaryActivate (the
    // middle button) and Scroll do nothing, like those events on the other platforms.
  }

  static GVariant* wlasciwosc(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar* nazwa, GError**, gpointer dane) {
    auto* ja = static_cast<ZasobnikSni*>(dane);
    const std::string n = nazwa;
    const auto pusty_obraz = [] {
      return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
    };
    if (n == "Category") return g_variant_new_string("ApplicationStatus");
    if (n == "Id") return g_variant_new_string(std::string(kIdentyfikatorAplikacji).c_str());
    if (n == "Title") return g_variant_new_string(ja->opis_.podpowiedz.c_str());
    if (n == "Status") return g_variant_new_string("Active");
    if (n == "WindowId") return g_variant_new_int32(0);
    if (n == "IconName") return g_variant_new_string(std::string(kIdentyfikatorAplikacji).c_str());
    // GDBus drops one reference of a returned value that is not floating, so the shared images
    // need an extra one for each read.
    if (n == "IconPixmap") return g_variant_ref(ja->ikona_);
    if (n == "ToolTip") {
      return g_variant_new("(s@a(iiay)ss)", "", pusty_obraz(), ja->opis_.podpowiedz.c_str(), "");
    }
    if (n == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (n == "Menu") return g_variant_new_object_path(kSciezkaMenu);
    if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap") return pusty_obraz();
    // Fits string properties only; a new property of another type needs a branch of its own above.
    return g_variant_new_string("");  // the other names and the movie
  }

  OpisZasobnika opis_;
  ObslugaZasobnika obsluga_;
  std::function<void(std::string_view)> dziennik_;
  GVariant* ikona_ = nullptr;
  GObiekt<GDBusConnection> magistrala_;
  GObiekt<DbusmenuMenuitem> korzen_;
  GObiekt<DbusmenuServer> serwer_;
  // Borrowed from korzen_ and keyed by identifier; separators are left out.
  std::map<std::string, DbusmenuMenuitem*> pozycje_;
  // Empty until wystaw sets it, which the destructor takes as no name to release.
  std::string nazwa_;
  guint rejestracja_ = 0;
  guint obserwacja_ = 0;
  bool brak_zgloszony_ = false;
};

}  // namespace

std::shared_ptr<Zasobnik> utworz_zasobnik_sni(const OpisZasobnika& opis, ObslugaZasobnika obsluga,
                                              const std::filesystem::path& ikona,
                                              std::function<void(std::string_view)> dziennik) {
  return std::make_shared<ZasobnikSni>(opis, std::move(obsluga), ikona, std::move(dziennik));
}

}  // namespace axo::platforma
