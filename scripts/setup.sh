#!/usr/bin/env bash
# scripts/setup.sh [demo|test]: installs what building qlcs needs on Debian 12
# (run as root, or with sudo available). Skips the installation when
# everything is present.
#   demo  what scripts/demo.sh needs: the compiler, CMake, Ninja, ICU
#   test  (default) everything scripts/test.sh needs besides: GoogleTest,
#         Google Benchmark, the 32-bit libraries, clang, valgrind, the
#         packaging tools, and the peers of the tests and benchmarks (iconv
#         is glibc's; nkf and uchardet for qlconv's comparisons)
set -euo pipefail
purpose=${1:-test}

demo=(cmake ninja-build g++ pkg-config libicu-dev)
case "$purpose" in
  demo) packages=("${demo[@]}") ;;
  test)
    packages=(
      "${demo[@]}" g++-multilib binutils
      libgtest-dev libbenchmark-dev
      libicu-dev:i386 libgtest-dev:i386
      clang libclang-rt-14-dev
      valgrind python3 nkf uchardet gnuplot-nox bsdextrautils util-linux
      dpkg-dev file debhelper lintian
    ) ;;
  *) echo "setup.sh: unknown purpose '$purpose' (demo, test)" >&2; exit 2 ;;
esac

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
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
   ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
