#!/usr/bin/env bash
# Builds Kelvra Axo and runs it against the local core on this machine.
# Installs what is missing, starts the local core, points the settings at it and starts the client.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Kelvra Axo potrzebuje pulpitu graficznego: nie ustawiono DISPLAY ani WAYLAND_DISPLAY." >&2
  echo "Uruchom to polecenie w sesji graficznej (albo pod xvfb-run, by sprawdzić bez ekranu)." >&2
  exit 1
fi

skrypty/instaluj.sh
skrypty/buduj.sh

katalog=${AXO_KATALOG_BUDOWY:-build}
rdzen="$katalog/apps/windows/rdzen-lokalny/rdzen-lokalny"
klient="$katalog/apps/windows/powloka/kelvra-axo"
port=${AXO_PORT_RDZENIA:-8787}
konfiguracja="${XDG_CONFIG_HOME:-$HOME/.config}/pl.kelvra.axo.windows"
dziennik="${XDG_STATE_HOME:-$HOME/.local/state}/pl.kelvra.axo.windows/logs/axo.log"

pid_rdzenia=""
zakoncz() { [ -n "$pid_rdzenia" ] && kill "$pid_rdzenia" 2>/dev/null || true; }
trap zakoncz EXIT INT TERM

if [ -x "$rdzen" ]; then
  adres="http://127.0.0.1:$port"
  wyjscie_rdzenia="$katalog/rdzen-lokalny.log"
  "$rdzen" serwuj --adres 127.0.0.1 --port "$port" >"$wyjscie_rdzenia" 2>&1 &
  pid_rdzenia=$!
  for _ in $(seq 100); do
    [ -s "$wyjscie_rdzenia" ] && break
    kill -0 "$pid_rdzenia" 2>/dev/null || break
    sleep 0.2
  done
  linia=$(head -n 1 "$wyjscie_rdzenia" 2>/dev/null || true)
  if [ -z "$linia" ] || ! kill -0 "$pid_rdzenia" 2>/dev/null; then
    echo "Rdzeń lokalny nie wystartował (zobacz $wyjscie_rdzenia)." >&2; exit 1
  fi
  echo "Rdzeń lokalny: $linia"
  echo "Kod parowania: $("$rdzen" paruj)   (kolejny: $rdzen paruj)"
  # The client reads its core address from the settings file; point it at the local core.
  mkdir -p "$konfiguracja"
  printf '{\n  "coreUrl": "%s"\n}' "$adres" >"$konfiguracja/ustawienia.json"
else
  echo "Brak rdzenia lokalnego: klient łączy się z adresem z ustawień."
fi

echo "Klient: $klient"
echo "Dziennik: $dziennik"
echo "Zamknięcie okna chowa je; Ctrl+C tutaj kończy klienta i rdzeń lokalny."
"$klient" "$@"
