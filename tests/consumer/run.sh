#!/usr/bin/env bash
# tests/consumer/run.sh MODE CMAKE BUILD SOURCE CC CXX
# Installs BUILD into a scratch prefix, builds every tests/consumer/*.c and
# *.cpp against that installed tree and runs each with the installed plug-in.
#   MODE pkg-config:    flags and the plug-in's path from qlcs.pc
#   MODE find_package:  the CMake project beside this script, find_package(qlcs)
set -euo pipefail
mode=$1 cmake_command=$2 build=$3 source=$4 cc=$5 cxx=$6
here=$source/tests/consumer
scratch=$(realpath "$(mktemp -d /tmp/qlcs-consumer-XXXXXX)")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

"$cmake_command" --install "$build" --prefix "$prefix" >/dev/null
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")

# The paths a host is given must lead into the installed tree, not back
# into the build tree.
check_inside_prefix() { # what path
  case "$2" in
    "$prefix"/*) ;;
    *) echo "consumer: $1 $2 is not inside the installed tree $prefix" >&2; exit 1 ;;
  esac
  if [ ! -f "$2" ]; then
    echo "consumer: $1 $2 does not exist" >&2
    exit 1
  fi
}

hosts=("$here"/*.c)
if compgen -G "$here/*.cpp" >/dev/null; then hosts+=("$here"/*.cpp); fi

case "$mode" in
  pkg-config)
    export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
    cflags=$(pkg-config --cflags qlcs)
    libs=$(pkg-config --libs qlcs)
    plugin=$(realpath "$(pkg-config --variable=plugin qlcs)")
    services=$(realpath "$(pkg-config --variable=services qlcs)")
    check_inside_prefix plugin "$plugin"
    check_inside_prefix services "$services"
    if [ "$(dirname "$services")" != "$(dirname "$(dirname "$plugin")")/filters" ]; then
      echo "consumer: the services $services are not at ../filters/ from the plug-in $plugin" >&2
      exit 1
    fi
    if printf '%s\n' "$libs" | grep -q -- '-lqlcs'; then
      echo "consumer: qlcs.pc links the plug-in (-lqlcs), which hosts load with dlopen" >&2
      exit 1
    fi
    for host in "${hosts[@]}"; do
      name=$(basename "${host%.*}")
      case "$host" in
        *.c)   compiler=("$cc" -std=c99) ;;
        *.cpp) compiler=("$cxx" -std=c++20) ;;
      esac
      # shellcheck disable=SC2086 # pkg-config's output is a list of words
      "${compiler[@]}" -Wall -Wextra -Werror $cflags "$host" -o "$scratch/$name" $libs
      "$scratch/$name" "$plugin"
    done
    ;;
  find_package)
    "$cmake_command" -S "$here" -B "$scratch/build" -G Ninja \
      -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
      -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >"$scratch/configure.log" 2>&1 ||
      { cat "$scratch/configure.log" >&2; exit 1; }
    plugin=$(sed -n 's/^-- qlcs plug-in: \(.*\), services: .*/\1/p' "$scratch/configure.log")
    services=$(sed -n 's/^-- qlcs plug-in: .*, services: \(.*\)/\1/p' "$scratch/configure.log")
    check_inside_prefix QLCS_PLUGIN "$plugin"
    check_inside_prefix QLCS_SERVICES "$services"
    "$cmake_command" --build "$scratch/build" >"$scratch/build.log" 2>&1 ||
      { cat "$scratch/build.log" >&2; exit 1; }
    (cd "$scratch/build" && ctest --output-on-failure) | grep -v '^$'
    ;;
  *) echo "consumer: unknown mode '$mode' (pkg-config, find_package)" >&2; exit 2 ;;
esac
