#!/usr/bin/env bash
# bench/detect/big_file.sh [BUILD_DIR] [MIB]: the detector's speed on one
# big text in each of a few encodings (the fixtures repeated to MIB MiB,
# 300 by default), through the library call (detect_features --time), and
# the time of `qlconv --detect` and `-f auto` on the same file. The files go
# to a temporary directory and are removed.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
mib=${2:-300}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for f in japanese.euc_jp japanese.shift_jis chinese.gbk french.cp1252; do
  python3 - "tests/engine/detect/fixtures/$f.txt" "$tmp/$f.txt" "$mib" <<'PY'
import sys
one = open(sys.argv[1], "rb").read()
with open(sys.argv[2], "wb") as out:
    size = int(sys.argv[3]) << 20
    block = one * ((1 << 20) // len(one) + 1)  # whole copies: no character cut at the end
    for _ in range(size // len(block) + 1):
        out.write(block)
PY
  "$build/bench/detect_features" --time "$tmp/$f.txt"
  /usr/bin/time -f "  qlconv --detect: %e s, %M KB" "$build/bin/qlconv" --detect "$tmp/$f.txt" >/dev/null
done
