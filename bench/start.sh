#!/usr/bin/env bash
# Start-up benchmark: time from process start to the main window's first painted page, for the
# shell (kelvra-axo with its interface) and for a bare WebKitGTK window showing a static page
# (goly_widok), alternating runs in one invocation. Prints both medians and the ratio
# shell / baseline. Runs under its own Xvfb display when none is set.
#
#   bench/start.sh [number of runs, default 15]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- "$0" "$@"
fi

katalog=${AXO_KATALOG_BUDOWY:-build}
powloka="$katalog/apps/windows/powloka/kelvra-axo"
bazowy="$katalog/bench/goly_widok"
for program in "$powloka" "$bazowy"; do
  [ -x "$program" ] || { echo "brak $program: najpierw skrypty/buduj.sh" >&2; exit 1; }
done
przebiegi=${1:-15}

robocze=$(mktemp -d)
trap 'rm -rf "$robocze"' EXIT

# Runs one program; prints milliseconds from start to first paint.
zmierz() {
  local program=$1 dom
  dom=$(mktemp -d "$robocze/przebieg-XXXXXX")
  mkdir -m 700 "$dom/runtime"
  local poczatek koniec
  poczatek=$(date +%s%N)
  koniec=$(HOME="$dom" XDG_CONFIG_HOME="$dom/config" XDG_STATE_HOME="$dom/state" \
    XDG_RUNTIME_DIR="$dom/runtime" AXO_POMIAR_STARTU=zakoncz timeout 60 "$program" 2>/dev/null |
    awk '/^pierwsze-malowanie / { print $2; exit }')
  [ -n "$koniec" ] || { echo "$program nie zgłosił pierwszego malowania" >&2; exit 1; }
  echo $(((koniec - poczatek) / 1000000))
}

mediana() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One warm-up run of each so that both start from the same disk cache.
zmierz "$powloka" >/dev/null
zmierz "$bazowy" >/dev/null

: >"$robocze/powloka.txt"
: >"$robocze/bazowy.txt"
for _ in $(seq "$przebiegi"); do
  zmierz "$powloka" >>"$robocze/powloka.txt"
  zmierz "$bazowy" >>"$robocze/bazowy.txt"
done

m_powloka=$(mediana <"$robocze/powloka.txt")
m_bazowy=$(mediana <"$robocze/bazowy.txt")
echo "start do pierwszego malowania, mediana z $przebiegi przebiegów:"
echo "  kelvra-axo:  $m_powloka ms  ($(tr '\n' ' ' <"$robocze/powloka.txt"))"
echo "  goly_widok:  $m_bazowy ms  ($(tr '\n' ' ' <"$robocze/bazowy.txt"))"
awk -v a="$m_powloka" -v b="$m_bazowy" 'BEGIN { printf "  stosunek kelvra-axo / goly_widok: %.2f\n", a / b }'
