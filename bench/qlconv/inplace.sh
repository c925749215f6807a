#!/usr/bin/env bash
# Many small files converted in place: one qlconv --in-place process over
# FILES Shift-JIS files (samples/sjis.txt each), beside one qlconv process
# per file and one nkf --overwrite process over all of them. The files are
# written afresh before every run. Prints the best and the median wall time
# of ROUNDS runs of each, as Markdown rows.
#
# Usage: bench/qlconv/inplace.sh [BUILD_DIR] [FILES] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
count=${2:-500}
rounds=${3:-5}
qlconv=$build/bin/qlconv
sample=$here/../../samples/sjis.txt
work=$(mktemp -d /tmp/qlconv-inplace-XXXXXX)
trap 'rm -rf "$work"' EXIT

fresh() {
  rm -rf "$work/files"
  mkdir "$work/files"
  for ((i = 0; i < count; i++)); do cp "$sample" "$work/files/$i.txt"; done
}

# Seconds of one run of the command given as a function name.
timed() {
  fresh
  local start end
  start=$(date +%s.%N)
  "$1"
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

one_process() { "$qlconv" -f sjis -t utf8 --in-place "$work"/files/*.txt; }
one_per_file() { for f in "$work"/files/*.txt; do "$qlconv" -f sjis -t utf8 -o "$f" "$f"; done; }
nkf_overwrite() { nkf -S -w --overwrite "$work"/files/*.txt; }

runs=(one_process one_per_file)
command -v nkf >/dev/null && runs+=(nkf_overwrite) || echo "nkf is not installed: left out" >&2

echo "| $count files of $(stat -c %s "$sample") bytes, Shift-JIS to UTF-8 | best s | median s |"
echo "|---|---:|---:|"
for run in "${runs[@]}"; do
  times=()
  for ((r = 0; r < rounds; r++)); do times+=("$(timed "$run")"); done
  sorted=$(printf '%s\n' "${times[@]}" | sort -n)
  best=$(echo "$sorted" | head -1)
  median=$(echo "$sorted" | sed -n "$(((rounds + 1) / 2))p")
  case $run in
    one_process) label="qlconv --in-place, one process" ;;
    one_per_file) label="qlconv -o, one process per file" ;;
    nkf_overwrite) label="nkf --overwrite, one process" ;;
  esac
  printf '| %s | %.3f | %.3f |\n' "$label" "$best" "$median"
done
# The result is the same text.
fresh
one_process
cmp -s "$work/files/0.txt" <(iconv -f SHIFT_JIS -t UTF-8 "$sample") || { echo "qlconv --in-place output differs from iconv" >&2; exit 1; }
