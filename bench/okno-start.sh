#!/usr/bin/env bash
# Cold start to the first painted screen: time from process start until the shell's first
# screen is in the document and two frames have run, against a bare WebKitGTK window showing a
# static page (goly_widok, its heading), alternating runs in one invocation. The shell talks to
# a local core with fresh data. Unpaired (the default) it finds an empty keyring and the screen
# is the pairing form; with --sparowany it is paired once beforehand and the screen is the
# conversation with the event stream connected. Prints the median of every start-up phase both
# programs report (lib/fazy_startu.hpp, the page's marks), both medians to the painted screen
# and the ratio shell / baseline.
#
#   bench/okno-start.sh [--sparowany] [number of runs, default 11]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/okno-wspolne.sh
przebiegi=${1:-11}

# One warm-up run of each so that both start from the same disk cache.
zmierz_start "$powloka" /dev/null >/dev/null
zmierz_start "$bazowy" /dev/null >/dev/null
for _ in $(seq "$przebiegi"); do
  zmierz_start "$powloka" "$robocze/fazy-powloka.txt" >>"$robocze/powloka.txt"
  zmierz_start "$bazowy" "$robocze/fazy-bazowy.txt" >>"$robocze/bazowy.txt"
done

ekran=$([ -n "$sparowany" ] && echo "rozmowy z połączonym strumieniem" || echo "parowania")
echo "fazy startu kelvra-axo, ms od uruchomienia (mediana):"
tabela_faz "$robocze/fazy-powloka.txt"
echo "fazy startu goly_widok, ms od uruchomienia (mediana):"
tabela_faz "$robocze/fazy-bazowy.txt"
m_powloka=$(mediana <"$robocze/powloka.txt")
m_bazowy=$(mediana <"$robocze/bazowy.txt")
echo "start do namalowanego ekranu $ekran, mediana z $przebiegi przebiegów:"
echo "  kelvra-axo:  $m_powloka ms  ($(tr '\n' ' ' <"$robocze/powloka.txt"))"
echo "  goly_widok:  $m_bazowy ms  ($(tr '\n' ' ' <"$robocze/bazowy.txt"))"
awk -v a="$m_powloka" -v b="$m_bazowy" 'BEGIN { printf "  stosunek kelvra-axo / goly_widok: %.2f\n", a / b }'
# Each shell run against the bare run right after it: steadier than the ratio of the medians
# when other work on the machine comes and goes during the invocation.
echo "  mediana stosunków kolejnych par: $(paste "$robocze/powloka.txt" "$robocze/bazowy.txt" |
  awk '{ printf "%.3f\n", $1 / $2 }' | mediana)"

