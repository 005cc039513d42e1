#!/usr/bin/python3
"""Clicks "Uruchamiaj przy logowaniu" in the tray menu of the program with the given process id,
over the session bus the way a panel does (com.canonical.dbusmenu Event), so that the program
writes its own autostart entry. Exits 1 when the item does not appear within 30 s."""

import sys
import time

from gi.repository import Gio, GLib

ETYKIETA = "Uruchamiaj przy logowaniu"
nazwa = f"org.kde.StatusNotifierItem-{sys.argv[1]}-1"
magistrala = Gio.bus_get_sync(Gio.BusType.SESSION)


def wywolaj(metoda, argumenty, typ):
    return magistrala.call_sync(nazwa, "/MenuBar", "com.canonical.dbusmenu", metoda, argumenty,
                                GLib.VariantType(typ), Gio.DBusCallFlags.NONE, 5000, None)


def znajdz(wezel):
    identyfikator, wlasciwosci, dzieci = wezel
    if wlasciwosci.get("label") == ETYKIETA:
        return identyfikator
    for dziecko in dzieci:
        if (znaleziony := znajdz(dziecko)) is not None:
            return znaleziony
    return None


koniec = time.monotonic() + 30
while True:
    try:
        _, uklad = wywolaj("GetLayout", GLib.Variant("(iias)", (0, -1, [])),
                           "(u(ia{sv}av))").unpack()
        identyfikator = znajdz(uklad)
        if identyfikator is not None:
            break
    except GLib.Error:
        pass
    if time.monotonic() > koniec:
        print(f"brak pozycji {ETYKIETA!r} w menu {nazwa}", file=sys.stderr)
        sys.exit(1)
    time.sleep(0.2)

wywolaj("Event", GLib.Variant("(isvu)", (identyfikator, "clicked", GLib.Variant("i", 0), 0)), "()")
