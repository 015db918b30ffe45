#!/usr/bin/env bash
# Installs every Debian package that building, running, testing and benchmarking Ostrel needs.
# Does nothing when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang-14 libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libglew-dev libgl-dev libgl1-mesa-dri libglx-mesa0 mesa-utils
  libfreetype-dev libfontconfig-dev fonts-ipafont fonts-dejavu-core
  libminizip-dev zlib1g-dev
  libpng-dev libjpeg62-turbo-dev libdeflate-dev libspng-dev
  ffmpeg
  xvfb xauth x11-utils xdotool libxtst-dev
  locales unzip python3
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A decimal-comma locale, so tests can show that numbers never follow the process locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf8$'; then
  echo "setup: generating de_DE.UTF-8"
  sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen 2>/dev/null || true
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi
