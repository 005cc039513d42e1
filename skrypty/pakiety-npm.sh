#!/usr/bin/env bash
# Installs the npm packages that package-lock.json pins (development tools, the bundler of the
# release build's interface, the font families) when node_modules is missing or older than the
# lock file. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "instalacja pakietów npm"
  npm ci --no-audit --no-fund --loglevel=error
fi
