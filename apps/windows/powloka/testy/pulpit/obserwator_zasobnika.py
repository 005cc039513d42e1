#!/usr/bin/python3
"""A StatusNotifierWatcher for tests: owns org.kde.StatusNotifierWatcher on the session bus,
accepts item registrations and prints one line per registration:
    zarejestrowano <service given> <sender's unique name>
It also says "gotowy" once it owns the name."""

import sys

from gi.repository import Gio, GLib

INTERFEJS = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

elementy = []


def wypisz(tekst):
    print(tekst, flush=True)


def metoda(polaczenie, nadawca, sciezka, interfejs, nazwa, parametry, wywolanie):
    if nazwa == "RegisterStatusNotifierItem":
        (usluga,) = parametry.unpack()
        elementy.append(usluga)
        wypisz(f"zarejestrowano {usluga} {nadawca}")
        polaczenie.emit_signal(None, sciezka, interfejs, "StatusNotifierItemRegistered",
                               GLib.Variant("(s)", (usluga,)))
    wywolanie.return_value(None)


def wlasciwosc(polaczenie, nadawca, sciezka, interfejs, nazwa):
    if nazwa == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", elementy)
    if nazwa == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def przy_magistrali(polaczenie, nazwa):
    wezel = Gio.DBusNodeInfo.new_for_xml(INTERFEJS)
    polaczenie.register_object("/StatusNotifierWatcher", wezel.interfaces[0], metoda, wlasciwosc,
                               None)


petla = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, "org.kde.StatusNotifierWatcher",
                 Gio.BusNameOwnerFlags.DO_NOT_QUEUE, przy_magistrali,
                 lambda *_: wypisz("gotowy"), lambda *_: (wypisz("nazwa zajęta"), sys.exit(1)))
petla.run()
