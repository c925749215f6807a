#!/usr/bin/env bash
# Installs the build into a scratch prefix and converts a sample with the
# installed qlconv: the plug-in, the services and the man page must all be
# where qlconv and a host look for them.
set -euo pipefail
cmake_command=$1 build=$2 source=$3
prefix=$(mktemp -d /tmp/qlconv-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT

"$cmake_command" --install "$build" --prefix "$prefix" >/dev/null
for file in bin/qlconv lib/libqlcs.so filters/qlutil.so share/man/man1/qlconv.1; do
  if [ ! -e "$prefix/$file" ]; then
    echo "not installed: $file" >&2
    exit 1
  fi
done

expected=$(iconv -f SHIFT_JIS -t UTF-8 "$source/samples/sjis.txt")
actual=$("$prefix/bin/qlconv" -f sjis -t utf8 "$source/samples/sjis.txt")
if [ "$actual" != "$expected" ]; then
  echo "the installed qlconv converts samples/sjis.txt wrongly" >&2
  exit 1
fi
# It loaded the installed plug-in, not the build tree's.
"$prefix/bin/qlconv" --describe | grep -qx "plug-in: $(cd "$prefix/lib" && pwd -P)/libqlcs.so"
grep -q "^\.TH QLCONV 1" "$prefix/share/man/man1/qlconv.1"
