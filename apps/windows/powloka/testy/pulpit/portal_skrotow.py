#!/usr/bin/python3
"""A desktop portal for tests with only what global shortcuts need: the host registry and
org.freedesktop.portal.GlobalShortcuts (CreateSession, BindShortcuts answered through Request
Response signals, Activated/Deactivated). It prints what it is asked:
    register <app id>
    bind <id>|<description>|<preferred trigger>
and "gotowy" once it owns its name. The test presses a bound shortcut through the extra method
pl.kelvra.testy.Portal.Nacisnij(id). With the argument "odmowa" every bind is refused as a user
would refuse it in the consent dialog."""

import sys

from gi.repository import Gio, GLib

SCIEZKA = "/org/freedesktop/portal/desktop"
INTERFEJS = """
<node>
  <interface name="org.freedesktop.host.portal.Registry">
    <method name="Register">
      <arg name="app_id" type="s" direction="in"/><arg name="options" type="a{sv}" direction="in"/>
    </method>
  </interface>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg name="options" type="a{sv}" direction="in"/><arg name="handle" type="o" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg name="session_handle" type="o" direction="in"/>
      <arg name="shortcuts" type="a(sa{sv})" direction="in"/>
      <arg name="parent_window" type="s" direction="in"/>
      <arg name="options" type="a{sv}" direction="in"/>
      <arg name="request_handle" type="o" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="pl.kelvra.testy.Portal">
    <method name="Nacisnij"><arg name="id" type="s" direction="in"/></method>
  </interface>
</node>
"""

odmowa = len(sys.argv) > 1 and sys.argv[1] == "odmowa"
sesje = []


def wypisz(tekst):
    print(tekst, flush=True)


def element_sciezki(nadawca):
    return nadawca[1:].replace(".", "_")


def odpowiedz(polaczenie, sciezka, kod, wyniki):
    def wyslij():
        polaczenie.emit_signal(None, sciezka, "org.freedesktop.portal.Request", "Response",
                               GLib.Variant("(ua{sv})", (kod, wyniki)))
        return False
    GLib.idle_add(wyslij)


def metoda(polaczenie, nadawca, sciezka, interfejs, nazwa, parametry, wywolanie):
    if nazwa == "Register":
        wypisz(f"register {parametry.unpack()[0]}")
        wywolanie.return_value(None)
    elif nazwa == "CreateSession":
        (opcje,) = parametry.unpack()
        zadanie = f"{SCIEZKA}/request/{element_sciezki(nadawca)}/{opcje['handle_token']}"
        sesja = f"{SCIEZKA}/session/{element_sciezki(nadawca)}/{opcje['session_handle_token']}"
        sesje.append(sesja)
        wywolanie.return_value(GLib.Variant("(o)", (zadanie,)))
        odpowiedz(polaczenie, zadanie, 0, {"session_handle": GLib.Variant("s", sesja)})
    elif nazwa == "BindShortcuts":
        sesja, skroty, _, opcje = parametry.unpack()
        zadanie = f"{SCIEZKA}/request/{element_sciezki(nadawca)}/{opcje['handle_token']}"
        przypisane = []
        for ident, wlasnosci in skroty:
            wypisz(f"bind {ident}|{wlasnosci.get('description', '')}|"
                   f"{wlasnosci.get('preferred_trigger', '')}")
            opis = wlasnosci.get("preferred_trigger", "").replace("CTRL", "Ctrl").replace(
                "ALT", "Alt").replace("space", "Space")
            przypisane.append((ident, {"description": GLib.Variant("s", wlasnosci["description"]),
                                       "trigger_description": GLib.Variant("s", opis)}))
        wywolanie.return_value(GLib.Variant("(o)", (zadanie,)))
        if odmowa:
            odpowiedz(polaczenie, zadanie, 1, {})
        else:
            odpowiedz(polaczenie, zadanie, 0,
                      {"shortcuts": GLib.Variant("a(sa{sv})", przypisane)})
    elif nazwa == "Nacisnij":
        (ident,) = parametry.unpack()
        for sygnal in ("Activated", "Deactivated"):
            polaczenie.emit_signal(None, SCIEZKA, "org.freedesktop.portal.GlobalShortcuts", sygnal,
                                   GLib.Variant("(osta{sv})", (sesje[-1], ident, 0, {})))
        wywolanie.return_value(None)


def wlasciwosc(*_):
    return GLib.Variant("u", 1)


def przy_magistrali(polaczenie, nazwa):
    for interfejs in Gio.DBusNodeInfo.new_for_xml(INTERFEJS).interfaces:
        polaczenie.register_object(SCIEZKA, interfejs, metoda, wlasciwosc, None)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop",
                 Gio.BusNameOwnerFlags.DO_NOT_QUEUE, przy_magistrali,
                 lambda *_: wypisz("gotowy"), lambda *_: (wypisz("nazwa zajęta"), sys.exit(1)))
GLib.MainLoop().run()
