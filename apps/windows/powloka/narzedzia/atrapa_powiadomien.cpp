// A stand-in notification server for end-to-end tests: owns org.freedesktop.Notifications on
// the session bus the test gives it, writes every Notify call as one JSON line to the file named
// by its argument, and prints "gotowy" once it owns the name. A line "kliknij ID" on its standard
// input invokes the default action of notification ID the way a desktop does: the activation
// token first, then ActionInvoked, then the notification closes.

#include <gio/gio.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

// GDBus checks incoming calls against this description before wywolanie sees them, so the format
// strings used there must match the argument types listed here. A method added here also needs a
// branch there, or its caller gets no reply.
constexpr const char* kInterfejs = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

constexpr const char* kSciezka = "/org/freedesktop/Notifications";
constexpr const char* kNazwaInterfejsu = "org.freedesktop.Notifications";

// main sets plik_zapisu and polaczenie before the loop starts. The callbacks that use them run on
// that loop's thread, so no lock is needed.
std::string plik_zapisu;
GDBusConnection* polaczenie = nullptr;
// Raised before use, so the first notification gets 1; 0 stays free because in a Notify call it
// means that nothing is replaced.
guint32 ostatni_id = 0;

// The null destination broadcasts the signal to whoever listens on the bus. A floating parametry,
// as g_variant_new returns, is consumed by the call and must not be released by the caller.
void wyslij_sygnal(const char* nazwa, GVariant* parametry) {
  g_dbus_connection_emit_signal(polaczenie, nullptr, kSciezka, kNazwaInterfejsu, nazwa, parametry,
                                nullptr);
}

// Picks the answer by method name. Each branch must answer its invocation exactly once, since
// returning a value also gives up the handler's reference to it.
void wywolanie(GDBusConnection*, const char*, const char*, const char*, const char* metoda,
               GVariant* parametry, GDBusMethodInvocation* wywolanie, gpointer) {
  const std::string m(metoda);
  if (m == "GetCapabilities") {
    // The closing null marks the end of the array for the "^as" format.
    const char* mozliwosci[] = {"actions", "body", nullptr};
    g_dbus_method_invocation_return_value(wywolanie,
                                          g_variant_new("(^as)", const_cast<char**>(mozliwosci)));
  } else if (m == "GetServerInformation") {
    g_dbus_method_invocation_return_value(
        wywolanie, g_variant_new("(ssss)", "atrapa-powiadomien", "kelvra-axo-testy", "1", "1.2"));
  } else if (m == "Notify") {
    const char* aplikacja = nullptr;
    guint32 zastap = 0;
    const char* ikona = nullptr;
    const char* tytul = nullptr;
    const char* tresc = nullptr;
    GVariantIter* akcje = nullptr;
    GVariant* wskazowki = nullptr;
    gint32 czas = 0;
    // The "&s" strings point into parametry and are not freed, while the iterator and the "@a{sv}"
    // value belong to this code and are released below.
    g_variant_get(parametry, "(&su&s&s&sas@a{sv}i)", &aplikacja, &zastap, &ikona, &tytul, &tresc,
                  &akcje, &wskazowki, &czas);
    nlohmann::json zapis;
    // A replacement keeps the number it names: zastap 7 is recorded and answered as 7 and leaves
    // the counter alone. With zastap 0 and the counter at 2, the new ID is 3.
    zapis["id"] = zastap != 0 ? zastap : ++ostatni_id;
    zapis["aplikacja"] = aplikacja;
    zapis["tytul"] = tytul;
    zapis["tresc"] = tresc;
    zapis["akcje"] = nlohmann::json::array();
    const char* akcja = nullptr;
    while (g_variant_iter_next(akcje, "&s", &akcja)) zapis["akcje"].push_back(akcja);
    g_variant_iter_free(akcje);
    g_variant_unref(wskazowki);
    // The temporary stream closes at the end of this statement, so the line is handed to the file
    // before the reply goes out, and a caller that has its ID can already look for the record.
    std::ofstream(plik_zapisu, std::ios::app) << zapis.dump() << '\n';
    g_dbus_method_invocation_return_value(wywolanie,
                                          g_variant_new("(u)", zapis["id"].get<guint32>()));
  } else if (m == "CloseNotification") {
    guint32 id = 0;
    g_variant_get(parametry, "(u)", &id);
    // The ID is echoed without checking that it was ever given out. The second value is 3 here and
    // 2 after a click, which lets a listener tell the two closings apart.
    wyslij_sygnal("NotificationClosed", g_variant_new("(uu)", id, 3U));
    g_dbus_method_invocation_return_value(wywolanie, nullptr);
  }
}

// Handles one input line per call. End of input or a read error stops the main loop, so a test can
// end the process by closing its standard input.
gboolean przy_wejsciu(GIOChannel* kanal, GIOCondition, gpointer petla) {
  gchar* linia = nullptr;
  if (g_io_channel_read_line(kanal, &linia, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    g_main_loop_quit(static_cast<GMainLoop*>(petla));
    return G_SOURCE_REMOVE;
  }
  unsigned id = 0;
  // "kliknij 7" yields id 7 and the token "atrapa-token-7"; a line that does not match is skipped
  // without a message.
  if (std::sscanf(linia, "kliknij %u", &id) == 1) {
    const std::string token = "atrapa-token-" + std::to_string(id);
    wyslij_sygnal("ActivationToken", g_variant_new("(us)", id, token.c_str()));
    wyslij_sygnal("ActionInvoked", g_variant_new("(us)", id, "default"));
    wyslij_sygnal("NotificationClosed", g_variant_new("(uu)", id, 2U));
    // Emitting only queues a signal, so the flush comes before the confirmation: whoever reads
    // "kliknieto 7" knows the signals have left this process.
    g_dbus_connection_flush_sync(polaczenie, nullptr, nullptr);
    std::cout << "kliknieto " << id << std::endl;
  }
  g_free(linia);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "użycie: atrapa-powiadomien PLIK_ZAPISU\n";
    return 2;
  }
  plik_zapisu = argv[1];
  GError* blad = nullptr;
  polaczenie = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &blad);
  if (polaczenie == nullptr) {
    std::cerr << "atrapa-powiadomien: " << blad->message << '\n';
    return 1;
  }
  GDBusNodeInfo* opis = g_dbus_node_info_new_for_xml(kInterfejs, nullptr);
  static const GDBusInterfaceVTable tablica = {wywolanie, nullptr, nullptr, {}};
  // The object is registered before the name is requested, so a client that sees the name owned
  // finds the methods already there.
  g_dbus_connection_register_object(polaczenie, kSciezka, opis->interfaces[0], &tablica, nullptr,
                                    nullptr, nullptr);
  GMainLoop* petla = g_main_loop_new(nullptr, FALSE);
  // The second callback also runs when the name already has an owner; it ends the loop instead of
  // waiting in the bus's queue. std::endl flushes "gotowy" at once, even into a pipe.
  g_bus_own_name_on_connection(
      polaczenie, kNazwaInterfejsu, G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection*, const char*, gpointer) { std::cout << "gotowy" << std::endl; },
      +[](GDBusConnection*, const char* nazwa, gpointer p) {
        std::cerr << "atrapa-powiadomien: nie można przejąć nazwy " << nazwa << '\n';
        g_main_loop_quit(static_cast<GMainLoop*>(p));
      },
      petla, nullptr);
  GIOChannel* wejscie = g_io_channel_unix_new(0);
  // G_IO_HUP wakes the callback when the writing end is closed, and the failed read there then
  // stops the loop.
  g_io_add_watch(wejscie, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), przy_wejsciu, petla);
  g_main_loop_run(petla);
  g_io_channel_unref(wejscie);
  g_main_loop_unref(petla);
  g_dbus_node_info_unref(opis);
  g_object_unref(polaczenie);
  return 0;
}
