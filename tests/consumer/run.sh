#!/usr/bin/env bash
# tests/consumer/run.sh MODE CMAKE BUILD SOURCE CC CXX
# Installs BUILD into a scratch prefix, builds every tests/consumer/*.c and
# *.cpp against that installed tree and runs each with the installed plug-in,
# once with the build's compilers CC and CXX and once with the other of gcc
# and clang when it is installed, each at its default language standard:
#   MODE pkg-config:    flags and the plug-in's path from qlcs.pc (which
#                       cannot carry a C++ standard: C++ hosts are given
#                       -std=c++17 where the compiler's default is older)
#   MODE find_package:  the CMake project beside this script, find_package(qlcs),
#                       whose target asks for C++17 itself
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

# The build's compilers, then the other family's when it is there.
compilers=("$cc $cxx")
case "$(basename "$cxx")" in
  clang*) other="gcc g++" ;;
  *) other="clang clang++" ;;
esac
if command -v "${other% *}" >/dev/null && command -v "${other#* }" >/dev/null; then compilers+=("$other"); fi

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
    # Plain paths: a system directory is recognised (and left out) only so.
    for given in "$cflags" "$(pkg-config --variable=plugin qlcs)" "$(pkg-config --variable=services qlcs)"; do
      case "/$given/" in
        */../*|*/./*) echo "consumer: qlcs.pc gives a path with . or .. in it: $given" >&2; exit 1 ;;
      esac
    done
    if printf '%s\n' "$libs" | grep -Eq -- '-lqlcs( |$)'; then
      echo "consumer: qlcs.pc links the plug-in (-lqlcs), which hosts load with dlopen" >&2
      exit 1
    fi
    for pair in "${compilers[@]}"; do
      c=${pair% *} cplusplus=${pair#* }
      for host in "${hosts[@]}"; do
        name=$(basename "${host%.*}")
        case "$host" in
          *.c)   compiler=("$c") ;;
          *.cpp) compiler=("$cplusplus")
                 if ! "$cplusplus" -x c++ -E -dM /dev/null | grep -Eq '__cplusplus (20[2-9]|201[7-9])'; then
                   compiler+=(-std=c++17)
                 fi ;;
        esac
        echo "consumer: ${compiler[*]} $(basename "$host") with pkg-config"
        # shellcheck disable=SC2086 # pkg-config's output is a list of words
        "${compiler[@]}" -Wall -Wextra -Werror $cflags "$host" -o "$scratch/$name" $libs
        "$scratch/$name" "$plugin"
      done
    done
    ;;
  find_package)
    for pair in "${compilers[@]}"; do
      c=${pair% *} cplusplus=${pair#* }
      echo "consumer: $c and $cplusplus with find_package(qlcs)"
      tree=$scratch/build-$(basename "$c")
      "$cmake_command" -S "$here" -B "$tree" -G Ninja \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
        -DCMAKE_C_COMPILER="$c" -DCMAKE_CXX_COMPILER="$cplusplus" >"$tree.configure.log" 2>&1 ||
        { cat "$tree.configure.log" >&2; exit 1; }
      plugin=$(sed -n 's/^-- qlcs plug-in: \(.*\), services: .*/\1/p' "$tree.configure.log")
      services=$(sed -n 's/^-- qlcs plug-in: .*, services: \(.*\)/\1/p' "$tree.configure.log")
      check_inside_prefix QLCS_PLUGIN "$plugin"
      check_inside_prefix QLCS_SERVICES "$services"
      "$cmake_command" --build "$tree" >"$tree.build.log" 2>&1 ||
        { cat "$tree.build.log" >&2; exit 1; }
      (cd "$tree" && ctest --output-on-failure) | grep -v '^$'
    done
    ;;
  *) echo "consumer: unknown mode '$mode' (pkg-config, find_package)" >&2; exit 2 ;;
esac
