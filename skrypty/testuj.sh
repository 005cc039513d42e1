#!/usr/bin/env bash
# Runs every test of the project: the shell and the local core (CTest, then again built with
# AddressSanitizer and UBSan where no WebKit is loaded), the fuzz targets briefly, the interface
# (eslint, tsc --checkJs, node --test), the end-to-end journeys through the real shell, and the
# installed program (install prefix and Debian package).
# Starts its own X display (Xvfb) and a private D-Bus session, so it also works without a desktop.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${AXO_SRODOWISKO_TESTOW:-}" ]; then
  skrypty/instaluj.sh
  skrypty/buduj.sh
  export AXO_SRODOWISKO_TESTOW=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- "$0" "$@"
fi

katalog=${AXO_KATALOG_BUDOWY:-build}
mkdir -p wyniki-testow
nieudane=()

echo "== powłoka i rdzeń lokalny (ctest)"
ctest --test-dir "$katalog" --output-on-failure -j2 --timeout 300 || nieudane+=("ctest")

echo "== ASan i UBSan: testy C++ bez WebKit"
skrypty/sanityzatory.sh || nieudane+=("sanityzatory")

echo "== fuzzing: krótki przebieg każdego celu"
bench/fuzz.sh 5 || nieudane+=("fuzz")

echo "== backend Windows (mingw-w64, wine)"
skrypty/testuj-windows.sh || nieudane+=("windows")

echo "== interfejs: eslint i tsc"
npm run --silent sprawdz || nieudane+=("eslint/tsc")

echo "== interfejs: testy jednostkowe"
npm test --silent || nieudane+=("node --test")

if compgen -G "testy-e2e/*.test.js" >/dev/null; then
  echo "== testy end-to-end"
  npm run --silent e2e || nieudane+=("e2e")
fi

echo "== instalacja i pakiet Debiana"
testy-instalacji/instalacja.sh || nieudane+=("instalacja")

if [ ${#nieudane[@]} -gt 0 ]; then
  echo "NIEUDANE: ${nieudane[*]}"
  exit 1
fi
echo "wszystkie testy przeszły"
