#!/usr/bin/env bash
# Installs what building, running and testing Kelvra Axo needs: Debian packages and the npm
# development tools. Skips whatever is already present; safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

pakiety=(
  build-essential cmake pkg-config ccache clang-format clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  libsecret-1-dev libsecret-tools gnome-keyring gcr dbus dbus-x11
  libsodium-dev libcurl4-openssl-dev nlohmann-json3-dev
  libnotify-dev libdbusmenu-glib-dev libx11-dev libxtst-dev
  libsqlite3-dev sqlite3 libboost-dev
  xvfb xauth x11-utils xclip librsvg2-common
  librsvg2-bin desktop-file-utils appstream lintian
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64
  openbox xclip xdotool python3-gi gir1.2-glib-2.0 libglib2.0-bin
)
command -v node >/dev/null 2>&1 || pakiety+=(nodejs npm)

brakujace=()
for p in "${pakiety[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || brakujace+=("$p")
done

if [ ${#brakujace[@]} -gt 0 ]; then
  echo "instalacja pakietów Debiana: ${brakujace[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${brakujace[@]}"
fi

# npm packages: development tools, the bundler and the three font families.
skrypty/pakiety-npm.sh

# Fonts are served from the interface's own folder; they come from npm and are not committed.
if [ -x skrypty/kopiuj-fonty.sh ]; then
  skrypty/kopiuj-fonty.sh
fi
