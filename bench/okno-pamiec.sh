#!/usr/bin/env bash
# Idle memory: PSS summed over a program and all its descendants (WebKit's web, network and
# other helper processes) from /proc/<pid>/smaps_rollup, 10 s after its first painted screen
# (the shell's pairing screen, or with --sparowany its conversation screen with the event
# stream connected after a paired start; the bare window's heading), for the shell against a
# bare WebKitGTK window showing a static page, alternating runs in one invocation. Prints both
# medians and the ratio shell / baseline.
#
#   bench/okno-pamiec.sh [--sparowany] [number of runs, default 5] [seconds idle, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/okno-wspolne.sh
przebiegi=${1:-5}
spoczynek=${2:-10}

# The process $1 and all its descendants.
potomkowie() {
  echo "$1"
  local dziecko
  for dziecko in $(pgrep -P "$1" || true); do potomkowie "$dziecko"; done
}

# Runs one program; prints the summed PSS in KiB after it has been idle.
zmierz() {
  local program=$1 dom pid pid_programu suma=0 pss
  dom=$(nowy_dom)
  AXO_POMIAR_STARTU=1 AXO_POMIAR_ELEMENT=$(element_dla "$program") uruchom_w "$dom" "$program" 2>/dev/null &
  pid=$!
  for _ in $(seq 600); do
    grep -q '^pierwsze-malowanie ' "$dom/wyjscie.txt" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || { echo "$program zakończył się przed pierwszym malowaniem" >&2; exit 1; }
    sleep 0.1
  done
  grep -q '^pierwsze-malowanie ' "$dom/wyjscie.txt" || { echo "$program nie zgłosił pierwszego malowania" >&2; exit 1; }
  sleep "$spoczynek"
  # $! is the subshell that runs the program; the program is its only child.
  pid_programu=$(pgrep -P "$pid" | head -n 1)
  for p in $(potomkowie "$pid_programu"); do
    pss=$(awk '/^Pss:/ { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null || true)
    suma=$((suma + ${pss:-0}))
  done
  echo "$(potomkowie "$pid_programu" | wc -l) $suma" >>"$robocze/procesy-$(basename "$program").txt"
  kill "$pid_programu" 2>/dev/null || true
  { wait "$pid"; } 2>/dev/null || true
  echo "$suma"
}

for _ in $(seq "$przebiegi"); do
  zmierz "$powloka" >>"$robocze/powloka.txt"
  zmierz "$bazowy" >>"$robocze/bazowy.txt"
done

m_powloka=$(mediana <"$robocze/powloka.txt")
m_bazowy=$(mediana <"$robocze/bazowy.txt")
procesy() { awk '{ print $1 }' "$robocze/procesy-$1.txt" | sort -n | uniq | tr '\n' ' '; }
echo "pamięć (PSS, KiB) ${spoczynek} s po pierwszym malowaniu$([ -n "$sparowany" ] && echo " (start sparowany)"), mediana z $przebiegi przebiegów:"
echo "  kelvra-axo:  $m_powloka KiB  ($(tr '\n' ' ' <"$robocze/powloka.txt")) procesy: $(procesy kelvra-axo)"
echo "  goly_widok:  $m_bazowy KiB  ($(tr '\n' ' ' <"$robocze/bazowy.txt")) procesy: $(procesy goly_widok)"
awk -v a="$m_powloka" -v b="$m_bazowy" 'BEGIN { printf "  stosunek kelvra-axo / goly_widok: %.2f\n", a / b }'
