#!/usr/bin/env bash
# qlconv -j 1, 2, 4 and 8 on SIZE MiB of real Shift-JIS text, from a file
# (each thread reads its own ranges) and from a pipe (cat | qlconv: one
# thread reads ahead), into /dev/null, with its limits measured in the same
# run: cat of the same file into /dev/null (reading alone), cat | cat into
# /dev/null (what a pipe carries) and memcpy of 1 MiB blocks (what one
# thread can move).
#
# The text: the Japanese translations of the manual pages (Debian's
# manpages-ja, fetched with apt-get download and unpacked with dpkg -x into a
# temporary folder, removed at the end; never installed, never committed),
# kept to what Shift-JIS holds and repeated, cut at a line end, to SIZE MiB.
#
# Usage: bench/threads/jobs.sh [BUILD_DIR] [SIZE_MIB] [ROUNDS]
# Prints a Markdown table: the median of ROUNDS rounds (taken in turn) of
# wall and CPU time (user + system), MB/s of input by wall time, the speed-up
# over -j 1 of the same source, and the peak resident memory; and the load
# average before and after, since on a shared machine it moves every figure.
# Where perf is installed, a second table gives, for -j 8, each thread's
# share of the CPU time (perf record's samples by thread): the busiest
# thread bounds the speed whatever the load, at bytes / its CPU time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
size=${2:-256}
rounds=${3:-3}
qlconv=$build/bin/qlconv
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && apt-get download manpages-ja > /dev/null)
mkdir "$work/ja"
dpkg -x "$work"/manpages-ja_*.deb "$work/ja"
find "$work/ja" -name '*.gz' -print0 | sort -z | xargs -0 zcat > "$work/ja.raw"
iconv -c -f UTF-8 -t EUC-JP "$work/ja.raw" 2> /dev/null |
  "$qlconv" -c -s -f EUC-JP -t Shift_JIS > "$work/ja.sjis" || true
python3 - "$work/ja.sjis" "$work/text.sjis" "$size" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
want = int(sys.argv[3]) << 20
with open(sys.argv[2], "wb") as out:
    written = 0
    while written < want:
        piece = data[: want - written]
        if len(piece) < len(data):
            piece = piece[: piece.rfind(b"\n") + 1]
            if not piece:
                break
        out.write(piece)
        written += len(piece)
PY
text=$work/text.sjis
bytes=$(stat -c %s "$text")

# Every -j gives the bytes of -j 1.
reference=$("$qlconv" -f Shift_JIS -t UTF-8 "$text" | md5sum)
for n in 2 4 8; do
  [ "$("$qlconv" -j $n -f Shift_JIS -t UTF-8 "$text" | md5sum)" = "$reference" ] || { echo "-j $n differs" >&2; exit 1; }
  [ "$(cat "$text" | "$qlconv" -j $n -f Shift_JIS -t UTF-8 | md5sum)" = "$reference" ] ||
    { echo "-j $n from a pipe differs" >&2; exit 1; }
done

cat > "$work/memcpy.c" <<'C'
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
/* MB/s of memcpy in 1 MiB blocks through a 256 MiB source. */
int main(void)
{
    const size_t total = (size_t)256 << 20, block = (size_t)1 << 20;
    char *from = malloc(total), *to = malloc(block);
    if (from == NULL || to == NULL) return 1;
    memset(from, 1, total);
    memset(to, 0, block);
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (int round = 0; round < 4; ++round)
        for (size_t at = 0; at < total; at += block) {
            memcpy(to, from + at, block);
            __asm__ volatile("" : : "r"(to) : "memory");
        }
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double seconds = (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
    printf("%.0f\n", 4.0 * (double)total / seconds / 1e6);
    return to[7] == 1 ? 0 : 1;
}
C
cc -O2 "$work/memcpy.c" -o "$work/memcpy"

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
declare -A wall cpu rss
measure() { # measure KEY COMMAND: one round of the command, its output into /dev/null
  local key=$1
  shift
  local out
  out=$( { /usr/bin/time -f '%e %U %S %M' "$@" > /dev/null; } 2>&1 | tail -1)
  read -r e u s m <<<"$out"
  wall[$key]+="$e "
  cpu[$key]+="$(python3 -c "print($u + $s)") "
  rss[$key]=$m
}
memcpy_rates=""
for ((round = 0; round < rounds; round++)); do
  measure cat cat "$text"
  measure pipe-limit sh -c 'cat "$1" | cat' sh "$text"
  memcpy_rates+="$("$work/memcpy") "
  for n in 1 2 4 8; do
    measure "file/$n" "$qlconv" -j $n -f Shift_JIS -t UTF-8 "$text"
    measure "pipe/$n" sh -c 'cat "$1" | exec "$2" -j "$3" -f Shift_JIS -t UTF-8' sh "$text" "$qlconv" $n
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

printf '%s MiB of Shift-JIS (%d bytes) into UTF-8, %d rounds, %s cores; load average %s before, %s after\n\n' \
  "$size" "$bytes" "$rounds" "$(nproc)" "$load_before" "$load_after"
printf '| source | run | wall (s) | CPU (s) | MB/s | vs -j 1 | peak RSS (MiB) |\n'
printf '|---|---|---:|---:|---:|---:|---:|\n'
row() { # row SOURCE KEY LABEL
  python3 - "$bytes" "${wall[$2]}" "${cpu[$2]}" "${rss[$2]}" "$1" "$3" "${wall[${2%/*}/1]:-}" <<'PY'
import statistics, sys
size = int(sys.argv[1])
wall = statistics.median(float(s) for s in sys.argv[2].split())
cpu = statistics.median(float(s) for s in sys.argv[3].split())
rss = int(sys.argv[4]) / 1024
one = sys.argv[7].split()
ratio = f"{statistics.median(float(s) for s in one) / wall:.2f}x" if one else ""
print(f"| {sys.argv[5]} | {sys.argv[6]} | {wall:.2f} | {cpu:.2f} | {size / wall / 1e6:.0f} | {ratio} | {rss:.1f} |")
PY
}
for n in 1 2 4 8; do row file "file/$n" "qlconv -j $n"; done
for n in 1 2 4 8; do row pipe "pipe/$n" "cat \| qlconv -j $n"; done
row file cat "cat > /dev/null (the limit of reading)"
row pipe pipe-limit "cat \| cat > /dev/null (the limit of a pipe)"
python3 - "$memcpy_rates" <<'PY'
import statistics, sys
print(f"\nmemcpy of 1 MiB blocks on one thread: {statistics.median(float(s) for s in sys.argv[1].split()):.0f} MB/s (median)")
PY

command -v perf > /dev/null || exit 0
printf '\n| source | run | threads | the first thread CPU (s) | busiest thread CPU (s) | all threads CPU (s) | bound by the busiest thread (MB/s) |\n'
printf '|---|---|---:|---:|---:|---:|---:|\n'
for source in file pipe; do
  if [ $source = file ]; then
    perf record -q -F 2000 -o "$work/perf.data" "$qlconv" -j 8 -f Shift_JIS -t UTF-8 "$text" > /dev/null 2> /dev/null
  else
    perf record -q -F 2000 -o "$work/perf.data" sh -c 'cat "$1" | exec "$2" -j 8 -f Shift_JIS -t UTF-8' sh "$text" "$qlconv" \
      > /dev/null 2> /dev/null
  fi
  perf report -i "$work/perf.data" --comm qlconv --sort pid -F sample,pid --stdio 2> /dev/null | grep -v '^#' |
    python3 -c '
import sys
size, source = int(sys.argv[1]), sys.argv[2]
# (samples, thread id): the lowest id is the first thread, which commits and writes
threads = sorted((int(line.split()[1].split(":")[0]), int(line.split()[0])) for line in sys.stdin if line.strip())
samples = [count for _, count in threads]
first, busiest, total = threads[0][1] / 2000, max(samples) / 2000, sum(samples) / 2000
print(f"| {source} | qlconv -j 8 | {len(samples)} | {first:.2f} | {busiest:.2f} | {total:.2f} | {size / busiest / 1e6:.0f} |")
' "$bytes" $source
done
