#!/usr/bin/env bash
# The installed program as a user meets it: `cmake --install` into a temporary prefix and the
# Debian package unpacked into a throw-away root. Each copy must validate (desktop entry,
# AppStream data, icons, user unit) and start from where it was installed, serving its own pages.
# Needs an X display; starts its own session bus and keyring.
#
#   testy-instalacji/instalacja.sh            (build directory: $AXO_KATALOG_BUDOWY or build)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${AXO_INSTALACJA_SRODOWISKO:-}" ]; then
  export AXO_INSTALACJA_SRODOWISKO=1
  exec dbus-run-session -- "$0" "$@"
fi

katalog=${AXO_KATALOG_BUDOWY:-build}
robocze=$(mktemp -d)
trap 'rm -rf "$robocze"' EXIT
udane=0
nieudane=0

sprawdz() {
  local opis=$1
  shift
  if "$@" >"$robocze/ostatnie.txt" 2>&1; then
    udane=$((udane + 1))
    echo "ok   $opis"
  else
    nieudane=$((nieudane + 1))
    echo "BŁĄD $opis"
    sed 's/^/     /' "$robocze/ostatnie.txt"
  fi
}

# A PNG's width and height from its header.
wymiary_png() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }'; }

ikony_w_porzadku() {
  local dane=$1 rozmiar
  [ -f "$dane/icons/hicolor/scalable/apps/pl.kelvra.axo.windows.svg" ] || return 1
  for rozmiar in 16 22 24 32 48 64 128 256 512; do
    [ "$(wymiary_png "$dane/icons/hicolor/${rozmiar}x${rozmiar}/apps/pl.kelvra.axo.windows.png")" = "${rozmiar}x${rozmiar}" ] || {
      echo "ikona $rozmiar px: $(wymiary_png "$dane/icons/hicolor/${rozmiar}x${rozmiar}/apps/pl.kelvra.axo.windows.png")"
      return 1
    }
  done
}

jednostka_wskazuje() { grep -qx "ExecStart=$2 serwuj --adres 127.0.0.1 --port 8787" "$1"; }

bez_testow_interfejsu() { [ ! -e "$1/share/kelvra-axo/interfejs/testy" ] && [ -f "$1/share/kelvra-axo/interfejs/index.html" ]; }

# Each window's module is installed as the release build serves it: one bundle, with the source
# map it links beside it.
moduly_w_paczkach() {
  local modul plik
  for modul in rdzen/glowne.js pomocnicze/start-pomocnika.js pomocnicze/start-przybornika.js; do
    plik="$1/share/kelvra-axo/interfejs/$modul"
    tail -n 1 "$plik" | grep -qx "//# sourceMappingURL=$(basename "$modul").map" && [ -s "$plik.map" ] ||
      { echo "$modul: nie jest paczką z mapą źródeł"; return 1; }
  done
}

# The keyring of this bus, unlocked and empty: the program starts unpaired, on the pairing screen.
mkdir -m 700 "$robocze/breloczek"
printf 'haslo-testu' | HOME="$robocze/breloczek" gnome-keyring-daemon --unlock --components=secrets >/dev/null

# Starts <prefix>/bin/kelvra-axo with a fresh home and waits for the pairing form of the installed
# pages: the copy under the prefix is marked, so pages served from anywhere else never match.
startuje_z_prefiksu() {
  local prefiks=$1 dom
  dom=$(mktemp -d "$robocze/dom-XXXXXX")
  mkdir -m 700 "$dom/runtime"
  sed -i 's/<html /<html data-zainstalowany="tak" /' "$prefiks/share/kelvra-axo/interfejs/index.html"
  grep -q 'data-zainstalowany' "$prefiks/share/kelvra-axo/interfejs/index.html" || return 1
  env -u AXO_KATALOG_INTERFEJSU HOME="$dom" XDG_CONFIG_HOME="$dom/config" \
    XDG_STATE_HOME="$dom/state" XDG_RUNTIME_DIR="$dom/runtime" AXO_POMIAR_STARTU=zakoncz \
    AXO_POMIAR_ELEMENT='html[data-zainstalowany] #formularz-parowania' \
    timeout 60 "$prefiks/bin/kelvra-axo" >"$dom/wyjscie.txt" 2>&1 || true
  grep -q '^pierwsze-malowanie ' "$dom/wyjscie.txt" || { cat "$dom/wyjscie.txt"; return 1; }
  grep -Eq '^[0-9]+ start [0-9.]+ \(ochrona klucza: ' "$dom/state/pl.kelvra.axo.windows/logs/axo.log"
}

# Starts <prefix>/bin/kelvra-axo, clicks the tray menu's autostart item over the session bus and
# checks that the entry the program writes starts the installed executable, hidden.
autostart_wskazuje_program() {
  local prefiks=$1 dom pid wpis
  dom=$(mktemp -d "$robocze/dom-XXXXXX")
  mkdir -m 700 "$dom/runtime"
  env -u AXO_KATALOG_INTERFEJSU HOME="$dom" XDG_CONFIG_HOME="$dom/config" \
    XDG_STATE_HOME="$dom/state" XDG_RUNTIME_DIR="$dom/runtime" \
    "$prefiks/bin/kelvra-axo" >"$dom/wyjscie.txt" 2>&1 &
  pid=$!
  testy-e2e/kliknij_w_zasobniku.py "Uruchamiaj przy logowaniu" "$pid" || { kill "$pid"; cat "$dom/wyjscie.txt"; return 1; }
  for _ in $(seq 50); do
    wpis=$(find "$dom/config/autostart" -name '*.desktop' 2>/dev/null | head -n 1)
    [ -n "$wpis" ] && break
    sleep 0.2
  done
  kill "$pid"; wait "$pid" 2>/dev/null || true
  [ -n "$wpis" ] || return 1
  grep -Fxq "Exec=\"$prefiks/bin/kelvra-axo\" --ukryty" "$wpis" || { cat "$wpis"; return 1; }
}

echo "== cmake --install do tymczasowego prefiksu"
prefiks="$robocze/prefiks z odstępem"
cmake --install "$katalog" --prefix "$prefiks" >/dev/null
dane="$prefiks/share"
sprawdz "wpis pulpitu przechodzi desktop-file-validate" \
  desktop-file-validate "$dane/applications/pl.kelvra.axo.windows.desktop"
sprawdz "metainfo przechodzi appstreamcli validate --no-net" \
  appstreamcli validate --no-net "$dane/metainfo/pl.kelvra.axo.windows.metainfo.xml"
sprawdz "ikona SVG i PNG 16–512 px w hicolor" ikony_w_porzadku "$dane"
sprawdz "jednostka użytkownika wskazuje zainstalowany rdzeń" \
  jednostka_wskazuje "$prefiks/lib/systemd/user/kelvra-axo-rdzen.service" "$prefiks/bin/kelvra-axo-rdzen"
sprawdz "strony bez testów interfejsu" bez_testow_interfejsu "$prefiks"
sprawdz "jeden moduł w paczce na okno, z mapą źródeł" moduly_w_paczkach "$prefiks"
sprawdz "rdzeń lokalny zainstalowany jako kelvra-axo-rdzen" test -x "$prefiks/bin/kelvra-axo-rdzen"
sprawdz "zainstalowany program startuje i maluje własne strony" startuje_z_prefiksu "$prefiks"
sprawdz "wpis autostartu uruchamia zainstalowany program" autostart_wskazuje_program "$prefiks"

echo "== pakiet Debiana rozpakowany do jednorazowego katalogu"
AXO_KATALOG_PAKIETU="$katalog" skrypty/pakiet.sh >"$robocze/pakiet.txt" 2>&1 || { cat "$robocze/pakiet.txt"; exit 1; }
deb=$(tail -n 1 "$robocze/pakiet.txt")
korzen="$robocze/korzen"
dpkg-deb -x "$deb" "$korzen"
# libcurl is opened at run time, so the library scan cannot see it: the package names it itself.
sprawdz "zależności obliczone (libwebkit2gtk, libsecret, libsodium) i libcurl4" \
  sh -c "dpkg-deb -f '$deb' Depends | grep -q libwebkit2gtk-4.1 && dpkg-deb -f '$deb' Depends | grep -q libsecret && dpkg-deb -f '$deb' Depends | grep -q libsodium && dpkg-deb -f '$deb' Depends | grep -q 'libcurl4 (>= 7.85.0)'"
sprawdz "jednostka użytkownika wskazuje /usr/bin/kelvra-axo-rdzen" \
  jednostka_wskazuje "$korzen/usr/lib/systemd/user/kelvra-axo-rdzen.service" /usr/bin/kelvra-axo-rdzen
sprawdz "jeden moduł w paczce na okno, z mapą źródeł" moduly_w_paczkach "$korzen/usr"
sprawdz "lintian nie zgłasza błędów" lintian --fail-on error --suppress-tags-from-file /dev/null "$deb"
sprawdz "program z pakietu startuje i maluje własne strony" startuje_z_prefiksu "$korzen/usr"

echo "$udane passed, $nieudane failed"
[ "$nieudane" -eq 0 ]
