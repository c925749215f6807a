#!/usr/bin/env bash
# scripts/package.sh [BUILD]: makes the Debian package of a built tree
# (default build-release/, from scripts/build.sh release) with
# `cpack -G DEB`, checks its control data and contents, and installs it where
# nothing of the machine changes:
#   - unpacked with dpkg -x into a temporary directory, from where qlconv
#     converts a sample with the plug-in of that tree (the tree is
#     relocatable);
#   - as root where mount namespaces and overlayfs work: installed with
#     dpkg -i on a throw-away overlay of /usr, /etc and /var in a private
#     mount namespace (the dependencies checked against the machine's own
#     package database), used from PATH, pkg-config and find_package, then
#     removed with dpkg -r; elsewhere `apt-get install --simulate` of the
#     file checks that its dependencies resolve.
# Prints what it checked; exits 1 at the first fault.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$(pwd)
build=$(realpath "${1:-build-release}")
sample=$source/samples/sjis.txt
expected=$(iconv -f SHIFT_JIS -t UTF-8 "$sample")

fail() { echo "package: $*" >&2; exit 1; }

rm -f "$build"/qlcs_*.deb
cpack_log=$(mktemp)
(cd "$build" && cpack -G DEB) >"$cpack_log" 2>&1 ||
  { cat "$cpack_log" >&2; rm -f "$cpack_log"; fail "cpack -G DEB failed in $build"; }
rm -f "$cpack_log"
deb=$(ls "$build"/qlcs_*.deb)
echo "package: built $(basename "$deb")"

# Control data: the name, and the ICU runtime among the dependencies.
depends=$(dpkg-deb -f "$deb" Depends)
[ "$(dpkg-deb -f "$deb" Package)" = qlcs ] || fail "the package is not named qlcs"
printf '%s\n' "$depends" | grep -Eq '(^|, )libicu[0-9]+( |,|$)' ||
  fail "the package does not depend on the ICU runtime (Depends: $depends)"
echo "package: Depends: $depends"

# Contents: everything under /usr, in the GNUInstallDirs directories only.
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's,^\./,/,')
for file in /usr/bin/qlconv "/usr/$libdir/qlcs/lib/libqlcs.so" "/usr/$libdir/qlcs/filters/qlutil.so" \
    /usr/share/man/man1/qlconv.1 /usr/include/qlcs/qlcs.h /usr/include/qlcs/host.hpp \
    "/usr/$libdir/pkgconfig/qlcs.pc" "/usr/$libdir/cmake/qlcs/qlcsConfig.cmake"; do
  printf '%s\n' "$contents" | grep -qx "$file" || fail "not in the package: $file"
done
stray=$(printf '%s\n' "$contents" | grep -Ev '^/(usr/?|usr/(bin|include|lib|share)(/.*)?)$' || true)
[ -z "$stray" ] || fail "outside /usr/{bin,include,lib,share}: $stray"
echo "package: $(printf '%s\n' "$contents" | grep -cv '/$') files, all in place"

scratch=$(realpath "$(mktemp -d /tmp/qlcs-package-XXXXXX)")
trap 'rm -rf "$scratch"' EXIT

# Unpacked anywhere, qlconv finds the plug-in of its own tree.
dpkg -x "$deb" "$scratch/unpacked"
root=$scratch/unpacked/usr
[ "$("$root/bin/qlconv" -f sjis -t utf8 "$sample")" = "$expected" ] ||
  fail "the unpacked qlconv converts samples/sjis.txt wrongly"
"$root/bin/qlconv" --describe | grep -qx "plug-in: $root/$libdir/qlcs/lib/libqlcs.so" ||
  fail "the unpacked qlconv does not load the plug-in of its own tree"
exports() { nm -D --defined-only "$1" | awk '{print $NF}' | sort; }
[ "$(exports "$root/$libdir/qlcs/lib/libqlcs.so")" = "$(exports "$build/lib/libqlcs.so")" ] ||
  fail "the packaged plug-in does not export the symbols of the built one"
echo "package: unpacked with dpkg -x, qlconv converts samples/sjis.txt; the plug-in exports what the build's does"

# The install proper, in a private mount namespace over throw-away layers.
install_in_overlay() {
  local layers=$1
  mount -t tmpfs qlcs-package "$layers"
  for dir in usr etc var; do
    mkdir -p "$layers/$dir/upper" "$layers/$dir/work"
    mount -t overlay overlay \
      -o "lowerdir=/$dir,upperdir=$layers/$dir/upper,workdir=$layers/$dir/work" "/$dir"
  done
  dpkg -i "$deb" >/dev/null
  [ "$(qlconv -f sjis -t utf8 "$sample")" = "$expected" ] ||
    { echo "package: the installed qlconv converts samples/sjis.txt wrongly" >&2; return 1; }
  local plugin
  plugin=$(pkg-config --variable=plugin qlcs)
  [ "$(realpath "$plugin")" = "/usr/$libdir/qlcs/lib/libqlcs.so" ] ||
    { echo "package: the installed qlcs.pc gives the plug-in as $plugin" >&2; return 1; }
  qlconv --describe | grep -qx "plug-in: /usr/$libdir/qlcs/lib/libqlcs.so" ||
    { echo "package: the installed qlconv does not load /usr/$libdir/qlcs/lib/libqlcs.so" >&2; return 1; }
  mkdir "$scratch/find"
  # shellcheck disable=SC2016 # CMake's own variables
  printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' 'project(find LANGUAGES C)' \
    'find_package(qlcs 1 REQUIRED CONFIG)' 'file(WRITE ${CMAKE_BINARY_DIR}/plugin "${QLCS_PLUGIN}")' \
    >"$scratch/find/CMakeLists.txt"
  cmake -S "$scratch/find" -B "$scratch/find/build" >/dev/null ||
    { echo "package: find_package(qlcs) fails on the installed package" >&2; return 1; }
  [ "$(realpath "$(cat "$scratch/find/build/plugin")")" = "/usr/$libdir/qlcs/lib/libqlcs.so" ] ||
    { echo "package: find_package(qlcs) gives the plug-in as $(cat "$scratch/find/build/plugin")" >&2; return 1; }
  dpkg -r qlcs >/dev/null
  if [ -e /usr/bin/qlconv ] || [ -e "/usr/$libdir/qlcs" ]; then
    echo "package: dpkg -r qlcs leaves files behind" >&2
    return 1
  fi
}

if [ "$(id -u)" -eq 0 ] && mkdir "$scratch/layers" &&
   unshare -m --propagation private sh -c "mount -t tmpfs probe '$scratch/layers' &&
     mkdir '$scratch/layers/u' '$scratch/layers/w' &&
     mount -t overlay overlay -o lowerdir=/usr,upperdir='$scratch/layers/u',workdir='$scratch/layers/w' /usr" 2>/dev/null; then
  export -f install_in_overlay
  export deb libdir sample expected scratch
  # shellcheck disable=SC2016 # expanded by the inner shell
  unshare -m --propagation private bash -euo pipefail -c 'install_in_overlay "$1"' _ "$scratch/layers" ||
    fail "the install with dpkg -i in a throw-away overlay failed"
  echo "package: installed with dpkg -i (throw-away overlay of /usr, /etc, /var): qlconv, pkg-config and find_package work; removed with dpkg -r"
else
  apt-get install --simulate "$deb" >"$scratch/simulate.log" 2>&1 ||
    { cat "$scratch/simulate.log" >&2; fail "apt-get install --simulate $(basename "$deb") failed"; }
  echo "package: no overlay install here (needs root and mount namespaces); apt-get install --simulate resolves the dependencies"
fi
echo "package: ok"
