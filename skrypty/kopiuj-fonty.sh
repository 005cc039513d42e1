#!/usr/bin/env bash
# Copies the three variable type families (Latin and Latin Extended, normal style, weight axis)
# from the npm packages into the interface's font folder, where the shell serves them as /fonty/.
# The files come from the registry and are not committed.
set -euo pipefail
cd "$(dirname "$0")/.."

zrodlo=node_modules/@fontsource-variable
cel=apps/windows/interfejs/fonty
mkdir -p "$cel"

# package:file-prefix in the package:name served to the style sheet
rodziny=(
  "inter:inter:inter"
  "figtree:figtree:figtree"
  "cascadia-code:cascadia-code:cascadia"
)

for wpis in "${rodziny[@]}"; do
  IFS=: read -r pakiet przedrostek nazwa <<<"$wpis"
  for zakres in latin latin-ext; do
    plik="$zrodlo/$pakiet/files/$przedrostek-$zakres-wght-normal.woff2"
    if [ ! -f "$plik" ]; then
      echo "kopiuj-fonty: brak pliku $plik (czy npm ci się udało?)" >&2
      exit 1
    fi
    docelowy="$cel/$nazwa.woff2"
    [ "$zakres" = latin-ext ] && docelowy="$cel/$nazwa-ext.woff2"
    # Copy only when changed, so repeated installs leave the files alone.
    if ! cmp -s "$plik" "$docelowy"; then
      cp "$plik" "$docelowy"
    fi
  done
done
echo "kopiuj-fonty: czcionki w $cel"
