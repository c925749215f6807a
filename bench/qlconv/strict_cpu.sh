#!/usr/bin/env bash
# Strict EUC-JP <-> Shift-JIS as whole processes by CPU time (user + system,
# which holds better than wall time on a loaded machine), on the text
# bench/qlconv/strict.sh builds (Debian's manpages-ja, repeated to SIZE MiB;
# run strict.sh once first). Per direction: qlconv (strict, the default),
# "bare" (the plug-in's "MapString" alone: the limit of the frame around
# it, which the one-pass check, faster than "MapString"'s own loop, passes),
# glibc iconv, and, with BEFORE=DIR, the qlconv of another build
# (DIR/bin/qlconv) for a before and after. Every command on one core (CORE, default 2), ROUNDS interleaved
# rounds, the median; then the start: the same commands on the first 91 KB,
# and qlconv --version.
# The outputs of qlconv and bare are compared first (one MD5 each way).
#
# Usage: bench/qlconv/strict_cpu.sh [BUILD_DIR] [SIZE_MIB] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
size=${2:-64}
rounds=${3:-15}
core=${CORE:-2}
text=$build/bench-text
qlconv=$build/bin/qlconv
bare=$build/bench/qlconv_bare
plugin=$build/lib/libqlcs.so
[ -s "$text/ja-$size.euc" ] && [ -x "$bare" ] || { echo "run bench/qlconv/strict.sh $build $size first" >&2; exit 1; }
head -c 91000 "$text/ja-$size.euc" | iconv -c -f EUC-JP -t EUC-JP > "$text/ja-start.euc" 2> /dev/null || true
"$qlconv" -f EUC-JP -t Shift_JIS "$text/ja-start.euc" > "$text/ja-start.sjis"

routes=(
  "EUC-JP Shift_JIS eucjp sjis EUC-JP-MS CP932 euc"
  "Shift_JIS EUC-JP sjis eucjp CP932 EUC-JP-MS sjis"
)
for route in "${routes[@]}"; do
  read -r from to pfrom pto ifrom ito ext <<<"$route"
  ours=$("$qlconv" -f "$from" -t "$to" "$text/ja-$size.$ext" | md5sum)
  limit=$("$bare" "$plugin" "$pfrom" "$pto" "$text/ja-$size.$ext" | md5sum)
  [ "$ours" = "$limit" ] || { echo "$from -> $to: qlconv and bare differ" >&2; exit 1; }
  echo "$from -> $to: qlconv and bare give the same bytes (${ours%% *})"
done

cpu() { # cpu COMMAND...: user + system seconds of one run on one core (wait4's, to the microsecond)
  python3 -c '
import os, sys
null = os.open(os.devnull, os.O_WRONLY)
pid = os.fork()
if pid == 0:
    os.sched_setaffinity(0, {int(sys.argv[1])})
    os.dup2(null, 1)
    os.execvp(sys.argv[2], sys.argv[2:])
_, status, usage = os.wait4(pid, 0)
if status != 0:
    sys.exit(f"{sys.argv[2]} failed with status {status}")
print(f"{usage.ru_utime + usage.ru_stime:.6f}")' "$core" "$@"
}
measure() { # measure FILE-SUFFIX LABEL: the table for one input size
  local suffix=$1 label=$2
  for route in "${routes[@]}"; do
    read -r from to pfrom pto ifrom ito ext <<<"$route"
    local input=$text/ja-$suffix.$ext
    local -a names=(qlconv bare iconv) cmds=(
      "$qlconv -f $from -t $to $input"
      "$bare $plugin $pfrom $pto $input"
      "iconv -f $ifrom -t $ito $input")
    if [ -n "${BEFORE:-}" ]; then
      names+=("qlconv before")
      cmds+=("$BEFORE/bin/qlconv -f $from -t $to $input")
    fi
    if [ "$suffix" = start ]; then # the start alone, beside the small conversion
      names+=("qlconv --version")
      cmds+=("$qlconv --version")
      if [ -n "${BEFORE:-}" ]; then
        names+=("qlconv --version before")
        cmds+=("$BEFORE/bin/qlconv --version")
      fi
    fi
    declare -A times=()
    for ((round = 0; round < rounds; round++)); do
      for k in "${!cmds[@]}"; do
        # shellcheck disable=SC2086 # split into words on purpose
        times[$k]+="$(cpu ${cmds[$k]}) "
      done
    done
    printf '\n%s -> %s, %s, median CPU s of %d rounds (one core)\n\n| | CPU s | x iconv | x bare |\n|---|---:|---:|---:|\n' \
      "$from" "$to" "$label" "$rounds"
    for k in "${!cmds[@]}"; do
      python3 - "${names[$k]}" "${times[$k]}" "${times[2]}" "${times[1]}" <<'PY'
import statistics, sys
m = lambda s: statistics.median(float(x) for x in s.split())
t, i, b = m(sys.argv[2]), m(sys.argv[3]), m(sys.argv[4])
print(f"| {sys.argv[1]} | {t:.4f} | {i / t:.2f} | {t / b:.2f} |")
PY
    done
    unset times
  done
}
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
measure "$size" "$(stat -c %s "$text/ja-$size.euc") bytes"
measure start "$(stat -c %s "$text/ja-start.euc") bytes (the start)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
