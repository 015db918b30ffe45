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
  libminizip-dev libzip-dev zlib1g-dev
  libpng-dev libjpeg62-turbo-dev libdeflate-dev libspng-dev
  # Reference library of the mesh-reduction benchmark only.
  libmeshoptimizer-dev
  ffmpeg
  xvfb xauth x11-utils xdotool libxtst-dev
  locales unzip python3
  # Independent readers of the model export's files in its tests.
  assimp-utils imagemagick pngcheck
  # The 32-bit x86 build: the multilib compiler, Debian's i386 libraries beside the 64-bit ones,
  # and user-mode emulation for kernels that do not run 32-bit programs.
  g++-multilib qemu-user
  libsdl2-dev:i386 libglew-dev:i386 libgl-dev:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386 libx11-dev:i386
  libfreetype-dev:i386 libfontconfig-dev:i386 libminizip-dev:i386 libzip-dev:i386 zlib1g-dev:i386
  libpng-dev:i386 libjpeg62-turbo-dev:i386 libdeflate-dev:i386 libspng-dev:i386
  libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386 libxtst-dev:i386
)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "setup: adding the i386 architecture"
  dpkg --add-architecture i386
fi

# A name without an architecture means the machine's own one (or an architecture-free package):
# with i386 added, a plain name matches the packages of both architectures.
native=$(dpkg --print-architecture)
installed() {
  local name=${1%%:*} arch=${1#*:}
  [ "$arch" = "$1" ] && arch=$native
  dpkg-query -W -f='${db:Status-Status} ${Architecture}\n' "$name" 2>/dev/null | grep -qE "^installed ($arch|all)$"
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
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
