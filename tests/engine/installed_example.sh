#!/usr/bin/env bash
# tests/engine/installed_example.sh CMAKE BUILD SOURCE CXX EXAMPLE QLCONV CC C_EXAMPLE
# Installs BUILD into a scratch prefix and builds README's engine example
# (EXAMPLE, taken from README.md as printed) against the installed tree, once
# with pkg-config and once with find_package(qlcs) and qlcs::engine; each
# must convert a Shift-JIS sample as qlconv does and stop on a malformed byte
# with its offset. They open by names alone: the plug-in of a tree installed
# elsewhere than its configured prefix comes from QLCS_PLUGIN. README's C
# example (C_EXAMPLE) is built with pkg-config qlcs-engine against the
# shared library, which finds the plug-in of its own tree by itself.
set -euo pipefail
cmake_command=$1 build=$2 source=$3 cxx=$4 example=$5 qlconv=$6 cc=$7 c_example=$8
scratch=$(realpath "$(mktemp -d /tmp/qlcs-engine-example-XXXXXX)")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
"$cmake_command" --install "$build" --prefix "$prefix" > /dev/null
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
sample=$source/samples/sjis.txt
"$qlconv" -f Shift_JIS -t UTF-8 "$sample" > "$scratch/expected"

check() { # program plug-in
  QLCS_PLUGIN=$2 "$1" < "$sample" > "$scratch/got"
  cmp "$scratch/expected" "$scratch/got"
  if printf 'a\201 b' | QLCS_PLUGIN=$2 "$1" 2> "$scratch/err"; then
    echo "installed_example: $1 converted a malformed byte" >&2
    exit 1
  fi
  grep -q 'byte offset 1' "$scratch/err"
}

# pkg-config
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
engine=$(pkg-config --variable=engine qlcs)
case "$engine" in "$prefix"/*) ;; *) echo "installed_example: engine $engine is outside $prefix" >&2; exit 1 ;; esac
# shellcheck disable=SC2046 # pkg-config's output is a list of words
"$cxx" -std=c++17 -Wall -Wextra -Werror $(pkg-config --cflags qlcs) "$example" -o "$scratch/by-pkg-config" \
  "$engine" -ldl -pthread
check "$scratch/by-pkg-config" "$(pkg-config --variable=plugin qlcs)"

# find_package
mkdir -p "$scratch/project"
cp "$example" "$scratch/project/example.cpp"
cat > "$scratch/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(engine_example LANGUAGES CXX)
find_package(qlcs REQUIRED)
add_executable(example example.cpp)
target_link_libraries(example PRIVATE qlcs::engine)
CMAKE
"$cmake_command" -S "$scratch/project" -B "$scratch/project/build" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" > /dev/null
"$cmake_command" --build "$scratch/project/build" > /dev/null
check "$scratch/project/build/example" "$prefix/$libdir/qlcs/lib/libqlcs.so"

# The C example, on the shared library alone, with no QLCS_PLUGIN.
# shellcheck disable=SC2046 # pkg-config's output is a list of words
"$cc" -std=c99 -Wall -Wextra -Werror $(pkg-config --cflags qlcs-engine) "$c_example" -o "$scratch/c-host" \
  $(pkg-config --libs qlcs-engine)
LD_LIBRARY_PATH=$prefix/$libdir check "$scratch/c-host" "" # an empty QLCS_PLUGIN: the default
echo "installed_example: the three builds convert as qlconv does"
