#!/usr/bin/env bash
# Whole processes through the services: qlconv -f sjis -t utf8 against glibc
# iconv -f CP932 and ICU's uconv with the same converter as ours, on one
# generated Japanese file (64 MiB by default), each run ROUNDS times in turn,
# output to /dev/null. Prints MB/s (best and median) and peak resident set.
#
# Usage: bench/services/process_compare.sh [BUILD_DIR] [SIZE_MIB] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
size=${2:-64}
rounds=${3:-3}
qlconv=$build/bin/qlconv
work=${QLCONV_BENCH_DIR:-/tmp/qlconv-bench}
mkdir -p "$work"

euc=$work/japanese-$size.euc
sjis=$work/japanese-$size.sjis
[ -s "$euc" ] || python3 "$here/../qlconv/make_japanese.py" "$euc" "$size"
[ -s "$sjis" ] || iconv -f EUC-JP -t SHIFT_JIS "$euc" > "$sjis"

commands=(
  "qlconv|sjis->utf8|$qlconv -f sjis -t utf8 $sjis"
  "iconv|sjis->utf8|iconv -f CP932 -t UTF-8 $sjis"
)
if command -v uconv > /dev/null; then
  commands+=("uconv|sjis->utf8|uconv -f ibm-943_P15A-2003 -t UTF-8 $sjis")
fi

declare -A times rss
for ((round = 0; round < rounds; round++)); do
  for entry in "${commands[@]}"; do
    IFS='|' read -r tool pair command <<<"$entry"
    # shellcheck disable=SC2086 # the command is split into its words on purpose
    read -r seconds kilobytes < <(python3 "$here/../qlconv/measure.py" $command)
    times[$tool/$pair]+="$seconds "
    rss[$tool/$pair]=$kilobytes
  done
done

printf '%s MiB of Shift-JIS text, %d rounds, %s cores\n\n' "$size" "$rounds" "$(nproc)"
printf '| pair | tool | best MB/s | median MB/s | peak RSS (MiB) |\n|---|---|---|---|---|\n'
for entry in "${commands[@]}"; do
  IFS='|' read -r tool pair command <<<"$entry"
  python3 - "$(stat -c %s "$sjis")" "${times[$tool/$pair]}" "${rss[$tool/$pair]}" "$pair" "$tool" <<'PY'
import statistics, sys
size = int(sys.argv[1])
seconds = sorted(float(s) for s in sys.argv[2].split())
rss = int(sys.argv[3]) / 1024
print(f"| {sys.argv[4]} | {sys.argv[5]} | {size / seconds[0] / 1e6:.0f} | "
      f"{size / statistics.median(seconds) / 1e6:.0f} | {rss:.1f} |")
PY
done
