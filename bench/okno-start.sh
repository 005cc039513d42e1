#!/usr/bin/env bash
# Cold start to the first painted pairing screen: time from process start until the shell's
# pairing form is in the document and two frames have run, against a bare WebKitGTK window
# showing a static page (goly_widok, its heading), alternating runs in one invocation. The
# shell talks to a local core with fresh data and finds an empty keyring. Prints both medians
# and the ratio shell / baseline.
#
#   bench/okno-start.sh [number of runs, default 11]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/okno-wspolne.sh
przebiegi=${1:-11}

# Runs one program; prints milliseconds from start to the first painted screen.
zmierz() {
  local program=$1 dom poczatek koniec
  dom=$(nowy_dom)
  poczatek=$(date +%s%N)
  AXO_POMIAR_STARTU=zakoncz AXO_POMIAR_ELEMENT=$(element_dla "$program") uruchom_w "$dom" timeout 60 "$program" || true
  koniec=$(awk '/^pierwsze-malowanie / { print $2; exit }' "$dom/wyjscie.txt")
  [ -n "$koniec" ] || { echo "$program nie zgłosił pierwszego malowania" >&2; exit 1; }
  echo $(((koniec - poczatek) / 1000000))
}

# One warm-up run of each so that both start from the same disk cache.
zmierz "$powloka" >/dev/null
zmierz "$bazowy" >/dev/null
for _ in $(seq "$przebiegi"); do
  zmierz "$powloka" >>"$robocze/powloka.txt"
  zmierz "$bazowy" >>"$robocze/bazowy.txt"
done

m_powloka=$(mediana <"$robocze/powloka.txt")
m_bazowy=$(mediana <"$robocze/bazowy.txt")
echo "start do namalowanego ekranu parowania, mediana z $przebiegi przebiegów:"
echo "  kelvra-axo:  $m_powloka ms  ($(tr '\n' ' ' <"$robocze/powloka.txt"))"
echo "  goly_widok:  $m_bazowy ms  ($(tr '\n' ' ' <"$robocze/bazowy.txt"))"
awk -v a="$m_powloka" -v b="$m_bazowy" 'BEGIN { printf "  stosunek kelvra-axo / goly_widok: %.2f\n", a / b }'
