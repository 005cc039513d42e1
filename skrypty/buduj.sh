#!/usr/bin/env bash
# Configures and builds the shell, the local core, their tests and the benchmarks in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
katalog=${AXO_KATALOG_BUDOWY:-build}
# The release build bundles the interface with esbuild from node_modules.
skrypty/pakiety-npm.sh
cmake -S . -B "$katalog" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$katalog" -j"$(nproc)"
