#!/usr/bin/env bash
# Refreshes the README's screenshots (docs/zrzuty/) from the look journeys' 1200 px shots in
# wyniki-testow/e2e/ (run `node --test testy-e2e/wyglad.test.js` under the test environment first):
# scaled to 720 px and reduced to a palette so the repository stays small. Needs rsvg-convert
# (librsvg2-bin) and pngquant.
set -euo pipefail
cd "$(dirname "$0")/.."
zrodlo=wyniki-testow/e2e
robocze=$(mktemp -d)
trap 'rm -rf "$robocze"' EXIT
for nazwa in rozmowa-jasny rozmowa-ciemny ustawienia-jasny kontekst-ciemny; do
  plik="$zrodlo/$nazwa-1200.png"
  [ -f "$plik" ] || { echo "brak $plik" >&2; exit 1; }
  # rsvg-convert scales an SVG that carries the shot inline; no other image tool is needed.
  {
    printf '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="1200" height="800">'
    printf '<image width="1200" height="800" xlink:href="data:image/png;base64,'
    base64 -w0 "$plik"
    printf '"/></svg>'
  } >"$robocze/obraz.svg"
  rsvg-convert -w 720 "$robocze/obraz.svg" -o "$robocze/obraz.png"
  pngquant --quality 50-80 --strip --force --output "docs/zrzuty/$nazwa.png" "$robocze/obraz.png"
done
