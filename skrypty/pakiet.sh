#!/usr/bin/env bash
# Builds the Debian package of Kelvra Axo (shell, pages, local core, desktop entry, AppStream
# data, icons, user unit) with CPack. Prints the package's path as the last line.
#
#   skrypty/pakiet.sh        (build directory: $AXO_KATALOG_PAKIETU, default build-pakiet, Release)
set -euo pipefail
cd "$(dirname "$0")/.."
katalog=${AXO_KATALOG_PAKIETU:-build-pakiet}
umask 022
skrypty/pakiety-npm.sh  # the release build bundles the interface with esbuild
if [ ! -f "$katalog/CMakeCache.txt" ]; then
  cmake -S . -B "$katalog" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$katalog" -j"$(nproc)" --target kelvra-axo rdzen-lokalny ikony zmiany
(cd "$katalog" && cpack -G DEB >/dev/null)
ls -t "$katalog"/kelvra-axo_*.deb | head -n 1 | xargs realpath
