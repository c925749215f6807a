#!/usr/bin/env bash
# The README's recipe for spreading work over machines with GNU parallel,
# run on this machine alone (--sshlogin : is the local machine, through no
# network): one large file cut at line ends into blocks (--pipepart), each
# block converted by its own qlconv and the outputs joined in order, gives
# the bytes of one whole run, for every kind of ASCII-compatible source
# (single bytes, UTF-8, the Japanese double-byte sets) and for a UTF-16
# target without a byte-order mark; many files, each by its own qlconv,
# give what one run of each gives; and a fault in one block fails the
# whole, with qlconv's message and no result in place.
#
# Usage: parallel_recipe_test.sh QLCONV SAMPLES_DIR
# Skipped (exit status 77) where GNU parallel is not installed.
set -euo pipefail
if ! command -v parallel > /dev/null || ! parallel --version 2> /dev/null | grep -q 'GNU parallel'; then
  echo "skipped: GNU parallel is not installed (Debian package 'parallel')"
  exit 77
fi
qlconv=$(realpath "$1") samples=$2
scratch=$(realpath "$(mktemp -d /tmp/qlconv-parallel-XXXXXX)")
trap 'rm -rf "$scratch"' EXIT
# parallel's own settings and its one-time notice live here, not in $HOME.
export PARALLEL_HOME=$scratch/parallel-home
mkdir -p "$PARALLEL_HOME"
touch "$PARALLEL_HOME/will-cite"
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# A text of some thousand lines in UTF-8 from a sample's own lines: numbered,
# of every length, some longer than a block (which parallel passes whole),
# and no line end after the last.
make_text() { # make_text SAMPLE_UTF8 OUT
  awk 'NF { line[n++] = $0 }
       END {
         for (i = 0; i < 1200; i++) {
           text = i ": " line[i % n]
           if (i % 97 == 5) for (k = 0; k < 40; k++) text = text " " line[(i + k) % n]
           if (i % 13 == 0) text = substr(text, 1, 3)
           printf "%s%s", text, i < 1199 ? "\n" : ""
         }
       }' "$1" > "$2"
}

# The recipe for one large file, as the README gives it (here with small
# blocks, so that a few hundred kilobytes make many of them).
convert_in_blocks() { # convert_in_blocks FROM TO INPUT OUTPUT
  parallel --pipepart -a "$3" --block 4k --recend '\n' -k --halt soon,fail=1 --sshlogin : \
    "$qlconv" -f "$1" -t "$2" > "$4.part" && mv "$4.part" "$4"
}

# Each source from its sample, turned into UTF-8 and back by one whole run.
"$qlconv" -f Shift_JIS -t UTF-8 "$samples/sjis.txt" > "$scratch/japanese.sample"
"$qlconv" -f windows-1252 -t UTF-8 "$samples/cp1252.txt" > "$scratch/western.sample"
"$qlconv" -f KOI8-R -t UTF-8 "$samples/koi8-r.txt" > "$scratch/russian.sample"
for text in japanese western russian; do
  make_text "$scratch/$text.sample" "$scratch/$text.utf8"
done
"$qlconv" -f UTF-8 -t Shift_JIS -o "$scratch/japanese.sjis" "$scratch/japanese.utf8"
"$qlconv" -f UTF-8 -t EUC-JP -o "$scratch/japanese.eucjp" "$scratch/japanese.utf8"
"$qlconv" -f UTF-8 -t windows-1252 -o "$scratch/western.cp1252" "$scratch/western.utf8"
"$qlconv" -f UTF-8 -t KOI8-R -o "$scratch/russian.koi8r" "$scratch/russian.utf8"

# from|to|input
pairs=(
  "Shift_JIS|UTF-8|japanese.sjis"
  "EUC-JP|UTF-8|japanese.eucjp"
  "UTF-8|Shift_JIS|japanese.utf8"
  "windows-1252|UTF-8|western.cp1252"
  "UTF-8|windows-1252|western.utf8"
  "KOI8-R|UTF-8|russian.koi8r"
  "UTF-8|KOI8-R|russian.utf8"
  "UTF-8|UTF-16LE|japanese.utf8"
)
for pair in "${pairs[@]}"; do
  IFS='|' read -r from to input <<< "$pair"
  "$qlconv" -f "$from" -t "$to" -o "$scratch/whole.out" "$scratch/$input"
  if ! convert_in_blocks "$from" "$to" "$scratch/$input" "$scratch/blocks.out"; then
    fail "$from -> $to: the recipe failed"
  elif ! cmp -s "$scratch/whole.out" "$scratch/blocks.out"; then
    fail "$from -> $to: the blocks joined differ from one whole run"
  fi
  rm -f "$scratch/whole.out" "$scratch/blocks.out"
done
# Enough blocks that the order of the joined outputs was at stake.
blocks=$(parallel --pipepart -a "$scratch/japanese.sjis" --block 4k --recend '\n' --sshlogin : wc -c | wc -l)
[ "$blocks" -ge 20 ] || fail "the large file made only $blocks blocks"

# Many files, one qlconv each, each output beside its input.
mkdir -p "$scratch/tree"
for i in $(seq 1 12); do
  head -n $((i * 20)) "$scratch/japanese.sjis" > "$scratch/tree/part$i.txt"
done
(cd "$scratch/tree" && find . -name '*.txt' |
  parallel --sshlogin : --trc {}.utf8 "$qlconv" -f Shift_JIS -t UTF-8 -o {}.utf8 {} 2> /dev/null) ||
  fail "many files: the recipe failed"
for i in $(seq 1 12); do
  if ! "$qlconv" -f Shift_JIS -t UTF-8 "$scratch/tree/part$i.txt" | cmp -s - "$scratch/tree/part$i.txt.utf8"; then
    fail "many files: part$i.txt differs from its own run"
  fi
done

# A character that does not convert, in the middle of the file: the recipe
# fails with qlconv's message, and the result it would have written is not
# in place (the earlier one is kept as it was).
{
  head -n 600 "$scratch/western.utf8"
  printf 'Mixed in: \xe2\x82\xac is fine, \xe6\x97\xa5 is not windows-1252\n'
  tail -n 600 "$scratch/western.utf8"
} > "$scratch/faulty.utf8"
echo "the earlier result" > "$scratch/faulty.cp1252"
if convert_in_blocks UTF-8 windows-1252 "$scratch/faulty.utf8" "$scratch/faulty.cp1252" 2> "$scratch/errors"; then
  fail "a fault in one block: the recipe succeeded"
fi
grep -q 'the standard input: line [0-9]*, byte offset [0-9]*: U+65E5 (bytes E6 97 A5) cannot be represented in windows-1252' \
  "$scratch/errors" || fail "a fault in one block: qlconv's message is missing: $(head -c 300 "$scratch/errors")"
[ "$(cat "$scratch/faulty.cp1252")" = "the earlier result" ] || fail "a fault in one block: the result was replaced"

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "the parallel recipe gives the bytes of one run (${#pairs[@]} pairs, 12 files, a fault)"
