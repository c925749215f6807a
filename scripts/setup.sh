#!/usr/bin/env bash
# scripts/setup.sh [demo|test|bench]: installs what building qlcs needs on
# Debian 12 (run as root, or with sudo available). Skips the installation
# when everything is present.
#   demo  what scripts/demo.sh needs: the compiler, CMake, Ninja, ICU
#   test  (default) everything scripts/test.sh needs besides: GoogleTest,
#         Google Benchmark (the 64-bit build builds the benchmarks), the
#         32-bit libraries, clang, ccache, valgrind, the packaging tools
#         (build-essential, which dpkg-buildpackage asks for, debhelper,
#         lintian, blhc), Doxygen for the API reference (and libjs-jquery,
#         which the packaged reference links to), the binutils and the C and
#         C++ runtimes of s390x and arm64 that clang cross-compiles with (not
#         Debian's g++-s390x-linux-gnu and g++-aarch64-linux-gnu: those
#         cannot be installed beside g++-multilib), qemu-user, the tools
#         the tests start (GNU parallel, groff); and for each of s390x and
#         arm64 a root with that architecture's C and C++ runtimes, ICU and
#         GoogleTest, unpacked from its Debian packages into
#         /opt/qlcs-cross/ARCH (scripts/cross.sh builds and tests there)
#   bench what test installs, and the peers and the chart of the
#         benchmarks alone (nkf and uchardet for qlconv's comparisons,
#         gnuplot for bench/report's chart), which the test command does
#         not run
set -euo pipefail
purpose=${1:-test}

demo=(cmake ninja-build g++ pkg-config libicu-dev)
test=(
  "${demo[@]}" g++-multilib binutils
  libgtest-dev libbenchmark-dev
  libicu-dev:i386 libgtest-dev:i386
  clang libclang-rt-14-dev
  ccache valgrind python3 bsdextrautils util-linux parallel groff-base
  build-essential dpkg-dev file debhelper dh-python lintian blhc doxygen libjs-jquery
  binutils-s390x-linux-gnu binutils-aarch64-linux-gnu
  libstdc++-12-dev-s390x-cross libstdc++-12-dev-arm64-cross qemu-user-static
)
case "$purpose" in
  demo) packages=("${demo[@]}") ;;
  test) packages=("${test[@]}") ;;
  bench) packages=("${test[@]}" nkf uchardet gnuplot-nox) ;;
  *) echo "setup.sh: unknown purpose '$purpose' (demo, test, bench)" >&2; exit 2 ;;
esac

# The cross roots: the packages of each architecture, unpacked (not
# installed: a foreign libc6 installs only at the very version of the
# native one, which the archive does not have for every architecture).
cross_packages=(libc6 libgcc-s1 libstdc++6 libicu72 libicu-dev libgtest-dev)
cross_root() { echo "${QLCS_CROSS_ROOT_BASE:-/opt/qlcs-cross}/$1"; }
cross_missing=()
if [ "$purpose" != demo ]; then
  for arch in s390x arm64; do
    if [ "$(cat "$(cross_root "$arch")/.qlcs-packages" 2>/dev/null)" != "${cross_packages[*]}" ]; then
      cross_missing+=("$arch")
    fi
  done
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ] && [ ${#cross_missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
foreign=()
if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then foreign+=(i386); fi
foreign+=("${cross_missing[@]}")
for arch in "${foreign[@]}"; do
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    $sudo dpkg --add-architecture "$arch"
  fi
done
$sudo apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
for arch in "${cross_missing[@]}"; do
  root=$(cross_root "$arch")
  echo "setup: unpacking ${cross_packages[*]} of $arch into $root"
  downloads=$(mktemp -d)
  chmod 755 "$downloads"
  if id _apt >/dev/null 2>&1; then $sudo chown _apt "$downloads"; fi
  (cd "$downloads" && $sudo apt-get download -qq "${cross_packages[@]/%/:$arch}")
  $sudo rm -rf "$root"
  $sudo mkdir -p "$root"
  for deb in "$downloads"/*.deb; do $sudo dpkg -x "$deb" "$root"; done
  echo "${cross_packages[*]}" | $sudo tee "$root/.qlcs-packages" >/dev/null
  $sudo rm -rf "$downloads"
done
