#!/usr/bin/env bash
# Installs what building and testing qlcs needs on Debian 12 (run as root, or
# with sudo available). Skips the installation when everything is present.
set -euo pipefail

packages=(
  cmake ninja-build g++ g++-multilib pkg-config binutils
  libicu-dev libgtest-dev libbenchmark-dev
  libicu-dev:i386 libgtest-dev:i386
  clang libclang-rt-14-dev
  valgrind python3 nkf gnuplot-nox bsdextrautils util-linux
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "setup: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
