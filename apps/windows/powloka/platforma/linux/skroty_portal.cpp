/*
 * Binds global shortcuts through the desktop portal on the session bus, and chooses between that
 * and X11 key grabs. Registration is a chain of callbacks: announce the program's id, create a
 * session, bind the shortcuts, then give the caller a result for each one. Each step starts from
 * the answer to the one before, and a failed portal step reports its reason for all the shortcuts.
 * Presses come by a separate signal subscription and count only for the session this object made.
 */
#include <gio/gio.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "lib/konfiguracja.hpp"
#include "platforma/linux/gobiekt.hpp"
#include "platforma/linux/skroty_linux.hpp"

// The GlobalShortcuts portal: CreateSession, then BindShortcuts with the shortcuts and their
// descriptions; the desktop may ask the user and bind other triggers, and reports presses with
// Activated/Deactivated. Each request answers through a Response signal on its own object path,
// subscribed before the call so that a quick answer is not missed.

namespace axo::platforma {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kSciezkaPortalu = "/org/freedesktop/portal/desktop";
constexpr const char* kInterfejs = "org.freedesktop.portal.GlobalShortcuts";

// Builds the trigger text with the modifiers in a fixed order and space as the key: Ctrl with
// Shift gives "CTRL+SHIFT+space".
std::string wyzwalacz(const OpisSkrotu& skrot) {
  std::string tekst;
  if ((skrot.modyfikatory & kModyfikatorCtrl) != 0) tekst += "CTRL+";
  if ((skrot.modyfikatory & kModyfikatorAlt) != 0) tekst += "ALT+";
  if ((skrot.modyfikatory & kModyfikatorShift) != 0) tekst += "SHIFT+";
  return tekst + "space";
}

// For nonzero codes only, as 0 is success: 1 means the user declined, and another code is put into
// the text, such as "(odpowiedź 2)".
std::string powod_odpowiedzi(guint32 kod) {
  return kod == 1 ? "użytkownik nie zgodził się w oknie portalu"
                  : "portal odrzucił prośbę (odpowiedź " + std::to_string(kod) + ")";
}

// Runs one portal request at a time: `po_odpowiedzi_` has room for a single continuation, and the
// next request is sent from inside the previous one's continuation.
class SkrotyPortalu final : public SkrotyGlobalne {
 public:
  explicit SkrotyPortalu(Obsluga obsluga) : obsluga_(std::move(obsluga)) {}

  ~SkrotyPortalu() override {
    // Subscriptions are made only once there is a bus connection, so without one there is nothing
    // to undo.
    if (!magistrala_) return;
    // The handlers hold a bare `this`, so they must be detached before the object goes.
    for (guint subskrypcja : subskrypcje_) {
      g_dbus_connection_signal_unsubscribe(magistrala_.get(), subskrypcja);
    }
  }

  void zarejestruj(const std::vector<OpisSkrotu>& skroty, Wynik wynik) override {
    // The list and the result function are kept because the results arrive from later callbacks,
    // after this call has returned.
    skroty_ = skroty;
    wynik_ = std::move(wynik);
    GError* blad = nullptr;
    magistrala_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &blad));
    if (!magistrala_) {
      // Owns the error until the end of the block, so `blad->message` is still valid while the
      // report is built.
      GBlad zwolnij(blad);
      zakoncz_bledem(std::string("brak magistrali sesji D-Bus: ") + blad->message);
      return;
    }
    const char* unikalna = g_dbus_connection_get_unique_name(magistrala_.get());
    // Turns the unique name into the form used in request paths: ":1.42" loses its colon and
    // becomes "1_42".
    nadawca_ = unikalna != nullptr ? unikalna + 1 : "";
    for (char& znak : nadawca_) {
      if (znak == '.') znak = '_';
    }
    // Presses are subscribed before anything is bound.
    subskrypcje_.push_back(g_dbus_connection_signal_subscribe(
        magistrala_.get(), kPortal, kInterfejs, nullptr, kSciezkaPortalu, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &SkrotyPortalu::przy_sygnale, this, nullptr));

    // xdg-desktop-portal 1.20+ names a program outside a sandbox by what it registers here
    // (an empty id is refused since 1.21, and GNOME wants the id of an installed .desktop
    // file); older portals do not know the call, which is fine.
    g_dbus_connection_call(
        magistrala_.get(), kPortal, kSciezkaPortalu, "org.freedesktop.host.portal.Registry",
        "Register",
        g_variant_new("(s@a{sv})", std::string(kIdentyfikatorAplikacji).c_str(),
                      g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
        nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* zrodlo, GAsyncResult* wynik, gpointer dane) {
          GError* blad = nullptr;
          GVariant* odpowiedz =
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(zrodlo), wynik, &blad);
          if (odpowiedz != nullptr) g_variant_unref(odpowiedz);
          if (blad != nullptr) g_error_free(blad);
          // Runs after success and failure alike, but not before the reply, so the id is settled
          // before the first call to the shortcuts portal.
          static_cast<SkrotyPortalu*>(dane)->utworz_sesje();
        },
        this);
  }

 private:
  using PoOdpowiedzi = void (SkrotyPortalu::*)(guint32 kod, GVariant* wyniki);

  // Calls `metoda` of the portal with a request token; `po` gets the Response.
  void wywolaj(const char* metoda, GVariant* parametry, const std::string& token, PoOdpowiedzi po) {
    // This is the path the portal will answer on, for example
    // /org/freedesktop/portal/desktop/request/1_42/axo_sesja_1. It matches only if `parametry`
    // carries the same token as its `handle_token`.
    const std::string sciezka = std::string(kSciezkaPortalu) + "/request/" + nadawca_ + "/" + token;
    // Set before the call is sent, since the Response handler calls through it without a null
    // check.
    po_odpowiedzi_ = po;
    odpowiedz_ = g_dbus_connection_signal_subscribe(
        magistrala_.get(), kPortal, "org.freedesktop.portal.Request", "Response", sciezka.c_str(),
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &SkrotyPortalu::przy_odpowiedzi, this, nullptr);
    // The subscription stays until the destructor. That does not mix up answers, because each
    // token, and so each path, is used once.
    subskrypcje_.push_back(odpowiedz_);
    g_dbus_connection_call(
        magistrala_.get(), kPortal, kSciezkaPortalu, kInterfejs, metoda, parametry,
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* zrodlo, GAsyncResult* wynik, gpointer dane) {
          GError* blad = nullptr;
          GVariant* odpowiedz =
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(zrodlo), wynik, &blad);
          auto* ja = static_cast<SkrotyPortalu*>(dane);
          // This reply only tells whether the call was accepted. The outcome itself comes with the
          // Response signal, so success does nothing more here.
          if (odpowiedz == nullptr) {
            GBlad zwolnij(blad);
            // These four errors mean that the service, object, interface or method is absent, so
            // the user is pointed to the command line instead; other errors show the D-Bus text.
            const bool brak = g_error_matches(blad, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                              g_error_matches(blad, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
                              g_error_matches(blad, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
                              g_error_matches(blad, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT);
            ja->zakoncz_bledem(brak ? "pulpit nie ma portalu skrótów globalnych "
                                      "(org.freedesktop.portal.GlobalShortcuts); użyj "
                                      "kelvra-axo --przelacz-okno / --pomocnik"
                                    : std::string("portal skrótów: ") + blad->message);
            return;
          }
          g_variant_unref(odpowiedz);
        },
        this);
  }

  static void przy_odpowiedzi(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar*, GVariant* parametry, gpointer dane) {
    auto* ja = static_cast<SkrotyPortalu*>(dane);
    guint32 kod = 2;
    GVariant* wyniki = nullptr;
    g_variant_get(parametry, "(u@a{sv})", &kod, &wyniki);
    // Taken out first because the continuation may send the next request, which overwrites
    // `po_odpowiedzi_`.
    const PoOdpowiedzi po = ja->po_odpowiedzi_;
    (ja->*po)(kod, wyniki);
    // The reference belongs to this function: a continuation may read `wyniki` but must not
    // release it or keep the pointer.
    g_variant_unref(wyniki);
  }

  void utworz_sesje() {
    // The counter is shared with the binding step, so the first registration uses axo_sesja_1 and
    // then axo_wiazanie_2.
    const std::string token = "axo_sesja_" + std::to_string(++licznik_);
    GVariantBuilder opcje;
    g_variant_builder_init(&opcje, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&opcje, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&opcje, "{sv}", "session_handle_token",
                          g_variant_new_string("axo_skroty"));
    // `g_variant_new` ends the builder and the call takes the floating result, so neither needs
    // freeing.
    wywolaj("CreateSession", g_variant_new("(a{sv})", &opcje), token,
            &SkrotyPortalu::po_utworzeniu_sesji);
  }

  void po_utworzeniu_sesji(guint32 kod, GVariant* wyniki) {
    if (kod != 0) {
      zakoncz_bledem(powod_odpowiedzi(kod));
      return;
    }
    // The handle is documented as a string; some portals send an object path.
    GVariant* uchwyt = g_variant_lookup_value(wyniki, "session_handle", nullptr);
    // Both accepted types can be read with `g_variant_get_string`; anything else counts as no
    // session.
    if (uchwyt == nullptr || (!g_variant_is_of_type(uchwyt, G_VARIANT_TYPE_STRING) &&
                              !g_variant_is_of_type(uchwyt, G_VARIANT_TYPE_OBJECT_PATH))) {
      if (uchwyt != nullptr) g_variant_unref(uchwyt);
      zakoncz_bledem("portal nie podał sesji");
      return;
    }
    // Copied into the member before the release, since the text belongs to the variant.
    sesja_ = g_variant_get_string(uchwyt, nullptr);
    g_variant_unref(uchwyt);

    GVariantBuilder lista;
    g_variant_builder_init(&lista, G_VARIANT_TYPE("a(sa{sv})"));
    for (const OpisSkrotu& skrot : skroty_) {
      GVariantBuilder wlasnosci;
      g_variant_builder_init(&wlasnosci, G_VARIANT_TYPE("a{sv}"));
      g_variant_builder_add(&wlasnosci, "{sv}", "description",
                            g_variant_new_string(std::string(skrot.opis).c_str()));
      // Only a wish: the desktop may choose another trigger, and `po_powiazaniu` reports the one
      // it names.
      g_variant_builder_add(&wlasnosci, "{sv}", "preferred_trigger",
                            g_variant_new_string(wyzwalacz(skrot).c_str()));
      // Adding the inner builder ends it, so every shortcut starts with a fresh one.
      g_variant_builder_add(&lista, "(sa{sv})", std::string(skrot.identyfikator).c_str(),
                            &wlasnosci);
    }
    const std::string token = "axo_wiazanie_" + std::to_string(++licznik_);
    GVariantBuilder opcje;
    g_variant_builder_init(&opcje, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&opcje, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    wywolaj("BindShortcuts",
            g_variant_new("(oa(sa{sv})sa{sv})", sesja_.c_str(), &lista, "", &opcje), token,
            &SkrotyPortalu::po_powiazaniu);
  }

  void po_powiazaniu(guint32 kod, GVariant* wyniki) {
    if (kod != 0) {
      zakoncz_bledem(powod_odpowiedzi(kod));
      return;
    }
    // Identifier to trigger description for the shortcuts the portal lists; one without a
    // description is kept with an empty text.
    std::map<std::string, std::string> powiazane;
    GVariant* lista = g_variant_lookup_value(wyniki, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
    if (lista != nullptr) {
      GVariantIter iter;
      g_variant_iter_init(&iter, lista);
      const gchar* id = nullptr;
      GVariant* wlasnosci = nullptr;
      // `id` is borrowed from the list, while `wlasnosci` is a new reference on every turn and is
      // released at the end of the body, after the description has been copied.
      while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &wlasnosci)) {
        const gchar* opis = nullptr;
        powiazane[id] =
            g_variant_lookup(wlasnosci, "trigger_description", "&s", &opis) && opis != nullptr
                ? opis
                : "";
        g_variant_unref(wlasnosci);
      }
      g_variant_unref(lista);
    }
    // Walks the shortcuts asked for, not those returned, so each gets one result even when the
    // portal leaves it out.
    for (const OpisSkrotu& skrot : skroty_) {
      const auto it = powiazane.find(std::string(skrot.identyfikator));
      if (it == powiazane.end()) {
        wynik_(skrot, "pulpit nie przypisał tego skrótu", "");
      } else {
        // A listed shortcut counts as bound even without a known key; the text then reads "portal:
        // bez klawisza".
        wynik_(skrot, std::nullopt,
               "portal: " + (it->second.empty() ? std::string("bez klawisza") : it->second));
      }
    }
    wynik_ = nullptr;
  }

  void zakoncz_bledem(const std::string& powod) {
    // An empty `wynik_` means the results were already given, so a late failure cannot report them
    // twice.
    if (!wynik_) return;
    for (const OpisSkrotu& skrot : skroty_) wynik_(skrot, powod, "");
    wynik_ = nullptr;
  }

  static void przy_sygnale(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* sygnal, GVariant* parametry, gpointer dane) {
    auto* ja = static_cast<SkrotyPortalu*>(dane);
    const bool wcisniety = g_strcmp0(sygnal, "Activated") == 0;
    // The subscription names no signal, so others of the same interface arrive here too and are
    // dropped.
    if (!wcisniety && g_strcmp0(sygnal, "Deactivated") != 0) return;
    // The layout is checked first because `g_variant_get` needs an exact match: session path,
    // shortcut identifier, timestamp, options.
    if (!g_variant_is_of_type(parametry, G_VARIANT_TYPE("(osta{sv})"))) return;
    const gchar* sesja = nullptr;
    const gchar* id = nullptr;
    g_variant_get(parametry, "(&o&sta{sv})", &sesja, &id, nullptr, nullptr);
    // Before the session exists `sesja_` is empty and nothing is passed on; later this keeps out
    // signals of other sessions.
    if (ja->sesja_.empty() || ja->sesja_ != sesja) return;
    for (const OpisSkrotu& skrot : ja->skroty_) {
      if (skrot.identyfikator == id) {
        ja->obsluga_(skrot.skrot, wcisniety);
        return;
      }
    }
  }

  Obsluga obsluga_;
  // Set only while a registration is under way; cleared after the last result.
  Wynik wynik_;
  std::vector<OpisSkrotu> skroty_;
  GObiekt<GDBusConnection> magistrala_;
  std::string nadawca_;
  std::string sesja_;
  std::vector<guint> subskrypcje_;
  guint odpowiedz_ = 0;
  PoOdpowiedzi po_odpowiedzi_ = nullptr;
  unsigned licznik_ = 0;
};

// Either variable is enough: XDG_SESSION_TYPE=x11 with WAYLAND_DISPLAY=wayland-0 still counts as
// Wayland.
bool sesja_wayland() {
  const char* typ = std::getenv("XDG_SESSION_TYPE");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (typ != nullptr && std::string(typ) == "wayland") ||
         (wayland != nullptr && wayland[0] != '\0');
}

}  // namespace

std::unique_ptr<SkrotyGlobalne> utworz_skroty_portalu(SkrotyGlobalne::Obsluga obsluga) {
  return std::make_unique<SkrotyPortalu>(std::move(obsluga));
}

std::unique_ptr<SkrotyGlobalne> utworz_skroty_globalne(SkrotyGlobalne::Obsluga obsluga) {
  if (!sesja_wayland()) {
    // Gets a copy of the handler, because the portal below still needs it when the X11 side
    // returns null.
    if (auto x11 = utworz_skroty_x11(obsluga)) return x11;
  }
  return utworz_skroty_portalu(std::move(obsluga));
}

}  // namespace axo::platforma
