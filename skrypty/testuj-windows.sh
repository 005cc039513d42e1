#!/usr/bin/env bash
# The Windows backend: cross-builds its tests with mingw-w64 (build-windows/, or
# $AXO_KATALOG_BUDOWY_WINDOWS) and runs them under wine in a throwaway wine prefix. Needs an X
# display (the clipboard, the shortcuts and the test windows are real): skrypty/testuj.sh runs it
# under its Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

katalog=${AXO_KATALOG_BUDOWY_WINDOWS:-build-windows}
cmake -S . -B "$katalog" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$katalog" -j"$(nproc)" --target testy_windows

prefiks=$(mktemp -d "${TMPDIR:-/tmp}/axo-wine.XXXXXX")
sprzatnij() {
  WINEPREFIX="$prefiks" wineserver -k 2>/dev/null || true
  rm -rf "$prefiks"
}
trap sprzatnij EXIT
export WINEPREFIX="$prefiks" WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installers: the tests need neither, and they would open dialogs.
export WINEDLLOVERRIDES="mscoree,mshtml="

start=$(date +%s)
wine wineboot --init >/dev/null 2>&1
wineserver -w
echo "prefiks wine gotowy po $(($(date +%s) - start)) s"

mkdir -p wyniki-testow
# A hung test must fail the run, not hold it.
timeout 900 wine "$katalog/apps/windows/powloka/testy_windows.exe" --gtest_output=xml:wyniki-testow/testy_windows.xml
