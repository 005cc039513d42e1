#!/usr/bin/python3
"""Clicks an item of the program's tray menu over the session bus, the way a panel does
(com.canonical.dbusmenu Event on the item's menu object).

    kliknij_w_zasobniku.py LABEL [PID]

LABEL is the item's label without its shortcut hint; PID picks the program's item
(org.kde.StatusNotifierItem-PID-1), else the only item on the bus is used. Exits 1 when the item
does not appear within 30 s."""

import sys
import time

from gi.repository import Gio, GLib

etykieta = sys.argv[1]
pid = sys.argv[2] if len(sys.argv) > 2 else None
magistrala = Gio.bus_get_sync(Gio.BusType.SESSION)


def nazwa_elementu():
    if pid is not None:
        return f"org.kde.StatusNotifierItem-{pid}-1"
    (nazwy,) = magistrala.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus", "ListNames", None,
                                    GLib.VariantType("(as)"), Gio.DBusCallFlags.NONE, 5000,
                                    None).unpack()
    elementy = [n for n in nazwy if n.startswith("org.kde.StatusNotifierItem-")]
    return elementy[0] if len(elementy) == 1 else None


def wywolaj(nazwa, metoda, argumenty, typ):
    return magistrala.call_sync(nazwa, "/MenuBar", "com.canonical.dbusmenu", metoda, argumenty,
                                GLib.VariantType(typ), Gio.DBusCallFlags.NONE, 5000, None)


def znajdz(wezel):
    identyfikator, wlasciwosci, dzieci = wezel
    if wlasciwosci.get("label", "").split("\t")[0] == etykieta:
        return identyfikator
    for dziecko in dzieci:
        if (znaleziony := znajdz(dziecko)) is not None:
            return znaleziony
    return None


koniec = time.monotonic() + 30
while True:
    try:
        nazwa = nazwa_elementu()
        if nazwa is not None:
            _, uklad = wywolaj(nazwa, "GetLayout", GLib.Variant("(iias)", (0, -1, [])),
                               "(u(ia{sv}av))").unpack()
            identyfikator = znajdz(uklad)
            if identyfikator is not None:
                break
    except GLib.Error:
        pass
    if time.monotonic() > koniec:
        print(f"brak pozycji {etykieta!r} w menu zasobnika", file=sys.stderr)
        sys.exit(1)
    time.sleep(0.2)

wywolaj(nazwa, "Event", GLib.Variant("(isvu)", (identyfikator, "clicked", GLib.Variant("i", 0), 0)),
        "()")
