#!/usr/bin/env bash
# Whole-process comparison of qlconv with its peers on the same Japanese file
# (64 MiB by default, generated, not committed), each command run ROUNDS
# times in turn, output to /dev/null. Prints MB/s (best and median of the
# rounds) and peak resident memory per command. ROUTES chooses the commands:
#   japanese  (default) EUC-JP to Shift-JIS and back, beside glibc iconv and nkf
#   services  Shift-JIS to UTF-8 through the services, beside glibc iconv
#             -f CP932 and ICU's uconv with the same converter as ours
#
# Usage: bench/qlconv/compare.sh [BUILD_DIR] [SIZE_MIB] [ROUNDS] [ROUTES]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
size=${2:-64}
rounds=${3:-5}
qlconv=$build/bin/qlconv
work=${QLCONV_BENCH_DIR:-/tmp/qlconv-bench}
mkdir -p "$work"

euc=$work/japanese-$size.euc
sjis=$work/japanese-$size.sjis
[ -s "$euc" ] || python3 "$here/make_japanese.py" "$euc" "$size"
[ -s "$sjis" ] || iconv -f EUC-JP -t SHIFT_JIS "$euc" > "$sjis"

case ${4:-japanese} in
  japanese)
    commands=(
      "qlconv|eucjp->sjis|$qlconv -f eucjp -t sjis $euc"
      "iconv|eucjp->sjis|iconv -f EUC-JP -t SHIFT_JIS $euc"
      "nkf|eucjp->sjis|nkf -E -s $euc"
      "qlconv|sjis->eucjp|$qlconv -f sjis -t eucjp $sjis"
      "iconv|sjis->eucjp|iconv -f SHIFT_JIS -t EUC-JP $sjis"
      "nkf|sjis->eucjp|nkf -S -e $sjis"
    ) ;;
  services)
    commands=(
      "qlconv|sjis->utf8|$qlconv -f sjis -t utf8 $sjis"
      "iconv|sjis->utf8|iconv -f CP932 -t UTF-8 $sjis"
    )
    if command -v uconv > /dev/null; then
      commands+=("uconv|sjis->utf8|uconv -f ibm-943_P15A-2003 -t UTF-8 $sjis")
    fi ;;
  *) echo "compare.sh: unknown routes '$4' (japanese, services)" >&2; exit 2 ;;
esac

# One run: prints "seconds kilobytes" (elapsed time, peak resident set).
measure() {
  # shellcheck disable=SC2086 # the command is split into its words on purpose
  python3 "$here/measure.py" $1
}

declare -A times rss
for ((round = 0; round < rounds; round++)); do
  for entry in "${commands[@]}"; do
    IFS='|' read -r tool pair command <<<"$entry"
    read -r seconds kilobytes < <(measure "$command")
    times[$tool/$pair]+="$seconds "
    rss[$tool/$pair]=$kilobytes
  done
done

printf '%s MiB of Japanese text, %d rounds, %s cores\n\n' "$size" "$rounds" "$(nproc)"
printf '| pair | tool | best MB/s | median MB/s | peak RSS (MiB) |\n|---|---|---|---|---|\n'
for entry in "${commands[@]}"; do
  IFS='|' read -r tool pair command <<<"$entry"
  input=${command##* }
  python3 - "$(stat -c %s "$input")" "${times[$tool/$pair]}" "${rss[$tool/$pair]}" "$pair" "$tool" <<'PY'
import statistics, sys
size = int(sys.argv[1])
seconds = sorted(float(s) for s in sys.argv[2].split())
rss = int(sys.argv[3]) / 1024
print(f"| {sys.argv[4]} | {sys.argv[5]} | {size / seconds[0] / 1e6:.0f} | "
      f"{size / statistics.median(seconds) / 1e6:.0f} | {rss:.1f} |")
PY
done
