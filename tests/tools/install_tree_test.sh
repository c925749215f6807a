#!/usr/bin/env bash
# Installs the build into a scratch prefix and converts a sample with the
# installed qlconv: the plug-in, the services and the man page must all be
# where qlconv and a host look for them, with the plug-in and its services in
# a tree of their own under the library directory and nothing outside the
# GNUInstallDirs directories. Then moves the whole tree and converts again.
set -euo pipefail
cmake_command=$1 build=$2 source=$3
scratch=$(realpath "$(mktemp -d /tmp/qlconv-install-XXXXXX)")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cache_value() { sed -n "s/^$1:PATH=//p" "$build/CMakeCache.txt"; }
bindir=$(cache_value CMAKE_INSTALL_BINDIR)
libdir=$(cache_value CMAKE_INSTALL_LIBDIR)
includedir=$(cache_value CMAKE_INSTALL_INCLUDEDIR)
# GNUInstallDirs leaves these empty in the cache while they have their defaults.
datarootdir=$(cache_value CMAKE_INSTALL_DATAROOTDIR)
datarootdir=${datarootdir:-share}
mandir=$(cache_value CMAKE_INSTALL_MANDIR)
mandir=${mandir:-$datarootdir/man}

"$cmake_command" --install "$build" --prefix "$prefix" >/dev/null
for file in "$bindir/qlconv" "$libdir/qlcs/lib/libqlcs.so" "$libdir/qlcs/filters/qlutil.so" \
    "$mandir/man1/qlconv.1" "$includedir/qlcs/qlcs.h" "$libdir/pkgconfig/qlcs.pc" \
    "$libdir/cmake/qlcs/qlcsConfig.cmake" "$libdir/cmake/qlcs/qlcsConfigVersion.cmake"; do
  if [ ! -f "$prefix/$file" ]; then
    echo "not installed: $file" >&2
    exit 1
  fi
done
# Only the top directories of bin, lib, include and share (the man pages).
allowed=$(printf '%s\n' "$bindir" "$libdir" "$includedir" "$mandir" | sed 's,/.*,,' | sort -u)
for path in "$prefix"/*; do
  entry=$(basename "$path")
  if ! printf '%s\n' "$allowed" | grep -qx "$entry"; then
    echo "installed outside the GNUInstallDirs directories: $entry/" >&2
    exit 1
  fi
done
# (The engine's shared library, libqlcs_engine.so*, belongs there.)
if [ -n "$(find "$prefix/$libdir" -maxdepth 1 -name 'lib*.so*' ! -name 'libqlcs_engine.so*')" ]; then
  echo "the plug-in is installed on the linker's path $libdir/, outside its own tree" >&2
  exit 1
fi

expected=$(iconv -f SHIFT_JIS -t UTF-8 "$source/samples/sjis.txt")
converts_from() { # root: the installed qlconv converts the sample with the plug-in of its own tree
  local root=$1 actual
  actual=$("$root/$bindir/qlconv" -f sjis -t utf8 "$source/samples/sjis.txt")
  if [ "$actual" != "$expected" ]; then
    echo "the qlconv installed in $root converts samples/sjis.txt wrongly" >&2
    exit 1
  fi
  if ! "$root/$bindir/qlconv" --describe | grep -qx "plug-in: $root/$libdir/qlcs/lib/libqlcs.so"; then
    echo "the qlconv installed in $root does not load the plug-in of its own tree" >&2
    exit 1
  fi
}
converts_from "$prefix"
grep -q "^\.TH QLCONV 1" "$prefix/$mandir/man1/qlconv.1"

# The tree holds no absolute path of its own but the prefix in qlcs.pc and qlcs-engine.pc
# (plain paths, which pkg-config needs to recognise system directories):
# moved whole, it still works, and pkg-config is given the new prefix.
if grep -rlF --exclude=qlcs.pc --exclude=qlcs-engine.pc "$prefix" "$prefix" >&2; then
  echo "these installed files name the install prefix $prefix" >&2
  exit 1
fi
mv "$prefix" "$scratch/moved"
converts_from "$scratch/moved"
plugin=$(PKG_CONFIG_PATH=$scratch/moved/$libdir/pkgconfig pkg-config --define-variable=prefix="$scratch/moved" --variable=plugin qlcs)
if [ "$(realpath "$plugin")" != "$scratch/moved/$libdir/qlcs/lib/libqlcs.so" ]; then
  echo "the moved qlcs.pc gives the plug-in as $plugin" >&2
  exit 1
fi
