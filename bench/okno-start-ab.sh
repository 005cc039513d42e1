#!/usr/bin/env bash
# Two interface directories against each other in the cold start of bench/okno-start.sh: the
# shell serves directory A in one run and B in the next (AXO_KATALOG_INTERFEJSU), for example the
# plain modules (apps/windows/interfejs) against the release build's bundled copy (build/interfejs).
# A and B may instead be two shell programs (a copy of an older build, say), each then serving the
# build's interface, or each a program with the interface directory it serves, PROGRAM:DIRECTORY
# (an older build with its own pages against the current one, for a change that touches both).
# Each round starts the shell with A, with B and the bare WebKitGTK window, in an order that
# rotates from round to round. Prints the median of every phase for A and B, each one's median
# ratio to the bare window of its round, and the per-round differences B − A (median, quartiles,
# and in how many rounds B was quicker) of the painted screen and of the stretches from the
# document's arrival to the first evaluated module and to the painted screen (what the pages
# decide): load that comes and goes on the machine falls on both sides of a round alike.
#
#   bench/okno-start-ab.sh [--sparowany] A B [rounds, default 11]
#   bench/okno-start-ab.sh [--sparowany] PROGRAM_A PROGRAM_B [rounds, default 11]
#   bench/okno-start-ab.sh [--sparowany] PROGRAM_A:A PROGRAM_B:B [rounds, default 11]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/okno-wspolne.sh
[ $# -ge 2 ] || { echo "użycie: bench/okno-start-ab.sh [--sparowany] KATALOG_A|PROGRAM_A[:KATALOG_A] KATALOG_B|PROGRAM_B[:KATALOG_B] [przebiegi]" >&2; exit 2; }
# Each variant: the shell program and the interface directory it serves.
if [[ "$1" == *:* && "$2" == *:* ]]; then
  powloka_a=$(realpath "${1%%:*}")
  powloka_b=$(realpath "${2%%:*}")
  katalog_a=$(realpath "${1#*:}")
  katalog_b=$(realpath "${2#*:}")
elif [ -f "$1" ] && [ -x "$1" ]; then
  powloka_a=$(realpath "$1")
  powloka_b=$(realpath "$2")
  katalog_a=$(realpath "$katalog/interfejs")
  katalog_b=$katalog_a
else
  powloka_a=$powloka
  powloka_b=$powloka
  katalog_a=$(realpath "$1")
  katalog_b=$(realpath "$2")
fi
przebiegi=${3:-11}
for k in "$katalog_a" "$katalog_b"; do
  [ -f "$k/index.html" ] || { echo "brak $k/index.html" >&2; exit 1; }
done
for p in "$powloka_a" "$powloka_b"; do
  [ -x "$p" ] || { echo "brak programu $p" >&2; exit 1; }
done

# One run of variant a, b or the bare window (z) in round $2. The shell's own program name
# picks the element its first screen is known by (element_dla).
przebieg() {
  case $1 in
    a) powloka=$powloka_a AXO_KATALOG_INTERFEJSU=$katalog_a zmierz_start "$powloka_a" "$robocze/fazy-a.txt" "$2" >>"$robocze/a.txt" ;;
    b) powloka=$powloka_b AXO_KATALOG_INTERFEJSU=$katalog_b zmierz_start "$powloka_b" "$robocze/fazy-b.txt" "$2" >>"$robocze/b.txt" ;;
    z) zmierz_start "$bazowy" "$robocze/fazy-z.txt" "$2" >>"$robocze/z.txt" ;;
  esac
}

# One warm-up run of each so that all start from the same disk cache.
for w in a b z; do przebieg "$w" 0 >/dev/null 2>&1; done
rm -f "$robocze"/{a,b,z}.txt "$robocze"/fazy-{a,b,z}.txt
kolejnosci=("a b z" "b z a" "z a b")
for i in $(seq "$przebiegi"); do
  for w in ${kolejnosci[$((i % 3))]}; do przebieg "$w" "$i"; done
done

# Quartiles of the numbers on standard input, each printed with the format $1:
# "median [lower–upper quartile] (min–max)".
kwartyle() {
  sort -g | awk -v f="$1" '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf f " [" f "–" f "] (" f "–" f ")", m, v[int((NR + 3) / 4)], v[int((3 * NR + 3) / 4)], v[1], v[NR] }'
}

# Per round of the phase file $1: "<round> <ms from phase $2 to phase $3>".
odcinek() {
  awk -v od="$2" -v do_="$3" '$1 == od { p[$3] = $2 } $1 == do_ { k[$3] = $2 }
       END { for (r in k) if (r in p) printf "%s %.1f\n", r, k[r] - p[r] }' "$1" | sort
}

ekran=$([ -n "$sparowany" ] && echo "rozmowy z połączonym strumieniem" || echo "parowania")
echo "A: $powloka_a, $katalog_a"
echo "B: $powloka_b, $katalog_b"
for w in a b z; do
  case $w in a) echo "fazy startu kelvra-axo z A, ms od uruchomienia (mediana):" ;;
    b) echo "fazy startu kelvra-axo z B, ms od uruchomienia (mediana):" ;;
    z) echo "fazy startu goly_widok, ms od uruchomienia (mediana):" ;; esac
  tabela_faz "$robocze/fazy-$w.txt"
done
echo "start do namalowanego ekranu $ekran, $przebiegi rund (mediana [kwartyle] (zakres)):"
echo "  A:           $(kwartyle %.0f <"$robocze/a.txt") ms"
echo "  B:           $(kwartyle %.0f <"$robocze/b.txt") ms"
echo "  goly_widok:  $(kwartyle %.0f <"$robocze/z.txt") ms"
echo "  A / goly_widok w rundzie:  $(paste "$robocze/a.txt" "$robocze/z.txt" | awk '{ print $1 / $2 }' | kwartyle %.3f)"
echo "  B / goly_widok w rundzie:  $(paste "$robocze/b.txt" "$robocze/z.txt" | awk '{ print $1 / $2 }' | kwartyle %.3f)"
echo "różnice B − A w rundzie, ms (ujemne: B szybsze):"
szybsze() { awk '$1 < 0 { n++ } END { printf "%d/%d", n, NR }' "$1"; }
roznica() {
  local opis=$1 plik=$robocze/roznice.txt
  shift
  if [ $# -eq 0 ]; then
    paste "$robocze/a.txt" "$robocze/b.txt" | awk '{ print $2 - $1 }' >"$plik"
  else
    join <(odcinek "$robocze/fazy-a.txt" "$@") <(odcinek "$robocze/fazy-b.txt" "$@") | awk '{ print $3 - $2 }' >"$plik"
  fi
  printf "  %-34s %s  B szybsze w %s rund\n" "$opis" "$(kwartyle %.0f <"$plik")" "$(szybsze "$plik")"
}
roznica "namalowany ekran:"
roznica "dokument-otrzymany → moduly:" dokument-otrzymany moduly
roznica "dokument-otrzymany → malowanie:" dokument-otrzymany malowanie
