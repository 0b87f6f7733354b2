#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the desktop
# shell needs, and the npm packages of the browser tests. Safe to run again:
# it does nothing when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libboost1.81-dev nlohmann-json3-dev libidn2-dev
  libnotify-dev libayatana-appindicator3-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev wrk hyperfine
  xvfb openbox xdotool x11-utils imagemagick dbus dbus-x11 at-spi2-core
  iproute2 util-linux openssl ca-certificates chromium
  python3 python3-gi
)

# Node.js may come from elsewhere with its own npm; Debian's npm conflicts with it.
command -v npm >/dev/null || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -f tests/package.json ] && [ ! -d tests/node_modules/playwright-core ]; then
  (cd tests && npm install --no-audit --no-fund --silent)
fi
