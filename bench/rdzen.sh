#!/usr/bin/env bash
# Local core benchmark: requests per second through the full signature check (signed GET
# /api/urzadzenia) against the unsigned GET /api/zdrowie in the same run, and the number of
# concurrent WebSocket connections held with heartbeats. Loopback only; bounded counts.
#
#   bench/rdzen.sh [SEKUNDY=4] [POLACZENIA=500]
set -euo pipefail
cd "$(dirname "$0")/.."
katalog_budowy=${AXO_KATALOG_BUDOWY:-build}
rdzen="$katalog_budowy/apps/windows/rdzen-lokalny/rdzen-lokalny"
obciazenie="$katalog_budowy/bench/rdzen_obciazenie"
sekundy=${1:-4}
polaczenia=${2:-500}
[ -x "$rdzen" ] && [ -x "$obciazenie" ] || { echo "Najpierw zbuduj: skrypty/buduj.sh" >&2; exit 1; }

dane=$(mktemp -d)
wyjscie="$dane/rdzen.out"
pid=""
sprzatnij() { [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; rm -rf "$dane"; }
trap sprzatnij EXIT

"$rdzen" serwuj --port 0 --dane "$dane/rdzen" --puls 2 --maks-polaczen $((polaczenia + 64)) >"$wyjscie" 2>"$dane/rdzen.err" &
pid=$!
for _ in $(seq 200); do [ -s "$wyjscie" ] && break; sleep 0.05; done
adres=$(head -n 1 "$wyjscie")
host=${adres#http://}; port=${host##*:}; host=${host%:*}
echo "rdzeń: $adres"

echo "== żądania na sekundę (2 połączenia, ${sekundy} s na ścieżkę)"
"$obciazenie" zadania "$host" "$port" "$("$rdzen" paruj --dane "$dane/rdzen")" "$sekundy" 2

echo "== połączenia WebSocket z pulsem co 2 s (${polaczenia})"
ulimit -n 4096 2>/dev/null || true
"$obciazenie" polaczenia "$host" "$port" "$("$rdzen" paruj --dane "$dane/rdzen")" "$polaczenia" 2
