#!/usr/bin/env bash
# Bridge benchmark: round trip of a signature from a page (`podpisz_tekst` through most.js, the
# bridge and the device key) against a bare bridge round trip (the no-op command `pusty`), both
# measured in the same page, alternating, in one run. Prints both medians and their ratio.
# Runs under its own Xvfb display when none is set.
#
#   bench/most.sh [number of batches of 25 calls of each, default 200]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$0" "$@"
fi

katalog=${AXO_KATALOG_BUDOWY:-build}
program="$katalog/bench/most_petla"
[ -x "$program" ] || { echo "brak $program: najpierw skrypty/buduj.sh" >&2; exit 1; }
liczba=${1:-200}

wynik=$(timeout 600 "$program" apps/windows/interfejs "$liczba" 2>/dev/null)

mediana() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

m_pusty=$(grep '^pusty ' <<<"$wynik" | cut -d' ' -f2- | mediana)
m_podpis=$(grep '^podpisz_tekst ' <<<"$wynik" | cut -d' ' -f2- | mediana)
echo "most: mediana czasu jednego wywołania ze strony ($liczba partii po 25 wywołań każdego polecenia):"
awk -v a="$m_podpis" -v b="$m_pusty" 'BEGIN {
  printf "  podpisz_tekst: %.3f ms\n  pusty:         %.3f ms\n  stosunek podpisz_tekst / pusty: %.2f\n", a, b, a / b }'
