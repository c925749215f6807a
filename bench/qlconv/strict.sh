#!/usr/bin/env bash
# Strict qlconv against its peers and its own limit, side by side in one run,
# on real text: the Japanese and French translations of the manual pages
# (Debian's manpages-ja and manpages-fr, downloaded with apt-get download and
# unpacked with dpkg -x into the build directory; never installed, never
# committed), repeated to SIZE MiB. Per route: qlconv (strict, the default),
# glibc iconv, ICU's uconv, and "bare", the plug-in's "MapString" alone on the
# same 1 MiB blocks cut at line ends (bench/qlconv/bare.cpp), the limit that
# qlconv's frame and checks cannot pass. Output to /dev/null; best and median
# MB/s of ROUNDS rounds, taken in turn, and peak resident memory.
#
# Usage: bench/qlconv/strict.sh [BUILD_DIR] [SIZE_MIB] [ROUNDS] [JOBS...]
#   JOBS: also qlconv -j N for each N given (Shift-JIS to UTF-8)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
size=${2:-64}
rounds=${3:-5}
shift $(( $# > 3 ? 3 : $# ))
jobs=("$@")
qlconv=$build/bin/qlconv
text=$build/bench-text
mkdir -p "$text"

# The real text, once.
if [ ! -s "$text/ja.utf8" ]; then
  (cd "$text" && apt-get download manpages-ja manpages-fr > /dev/null)
  for package in ja fr; do
    rm -rf "$text/$package" && mkdir -p "$text/$package"
    dpkg -x "$text"/manpages-${package}_*.deb "$text/$package"
    find "$text/$package" -name '*.gz' -print0 | sort -z | xargs -0 zcat > "$text/$package.raw"
  done
  # Only what every set of the routes holds, so that strict runs convert
  # it all: Japanese through glibc's EUC-JP and our Shift-JIS (read by
  # iconv as CP932, whose mapping ours is), French through cp1252.
  iconv -c -f UTF-8 -t EUC-JP "$text/ja.raw" | "$qlconv" -c -s -f EUC-JP -t Shift_JIS |
    "$qlconv" -f Shift_JIS -t UTF-8 > "$text/ja.utf8" || true
  iconv -c -f UTF-8 -t CP1252 "$text/fr.raw" > "$text/fr.cp1252" || true
fi
repeat() { # repeat FILE OUT: FILE over and over up to SIZE MiB
  [ -s "$2" ] && return
  python3 - "$1" "$2" "$size" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
want = int(sys.argv[3]) << 20
with open(sys.argv[2], "wb") as out:
    written = 0
    while written + len(data) <= want:
        out.write(data)
        written += len(data)
PY
}
repeat "$text/ja.utf8" "$text/ja-$size.utf8"
repeat "$text/fr.cp1252" "$text/fr-$size.cp1252"
[ -s "$text/ja-$size.euc" ] || "$qlconv" -f UTF-8 -t EUC-JP "$text/ja-$size.utf8" > "$text/ja-$size.euc"
[ -s "$text/ja-$size.sjis" ] || "$qlconv" -f UTF-8 -t Shift_JIS "$text/ja-$size.utf8" > "$text/ja-$size.sjis"

bare=$build/bench/qlconv_bare
if [ ! -x "$bare" ] || [ "$here/bare.cpp" -nt "$bare" ]; then
  mkdir -p "$build/bench"
  c++ -O2 -std=c++17 -I"$here/../../include" "$here/bare.cpp" -o "$bare" -ldl
fi
plugin=$build/lib/libqlcs.so

ja=$text/ja-$size
commands=(
  "eucjp->sjis|qlconv|$qlconv -f EUC-JP -t Shift_JIS $ja.euc"
  "eucjp->sjis|iconv|iconv -f EUC-JP-MS -t CP932 $ja.euc"
  "eucjp->sjis|uconv|uconv -f EUC-JP -t ibm-943_P15A-2003 $ja.euc"
  "eucjp->sjis|bare|$bare $plugin eucjp sjis $ja.euc"
  "sjis->utf8|qlconv|$qlconv -f Shift_JIS -t UTF-8 $ja.sjis"
  "sjis->utf8|iconv|iconv -f CP932 -t UTF-8 $ja.sjis"
  "sjis->utf8|uconv|uconv -f ibm-943_P15A-2003 -t UTF-8 $ja.sjis"
  "sjis->utf8|bare|$bare $plugin sjis utf8 $ja.sjis"
  "utf8->eucjp|qlconv|$qlconv -f UTF-8 -t EUC-JP $ja.utf8"
  "utf8->eucjp|iconv|iconv -f UTF-8 -t EUC-JP-MS $ja.utf8"
  "utf8->eucjp|uconv|uconv -f UTF-8 -t EUC-JP $ja.utf8"
  "utf8->eucjp|bare|$bare $plugin utf8 eucjp $ja.utf8"
  "cp1252->utf8|qlconv|$qlconv -f windows-1252 -t UTF-8 $text/fr-$size.cp1252"
  "cp1252->utf8|iconv|iconv -f CP1252 -t UTF-8 $text/fr-$size.cp1252"
  "cp1252->utf8|uconv|uconv -f windows-1252 -t UTF-8 $text/fr-$size.cp1252"
  "cp1252->utf8|bare|$bare $plugin cp1252 utf8 $text/fr-$size.cp1252"
)
for n in "${jobs[@]}"; do
  commands+=("sjis->utf8|qlconv -j $n|$qlconv -j $n -f Shift_JIS -t UTF-8 $ja.sjis")
done

declare -A times rss
for ((round = 0; round < rounds; round++)); do
  for entry in "${commands[@]}"; do
    IFS='|' read -r pair tool command <<<"$entry"
    # shellcheck disable=SC2086 # the command is split into its words on purpose
    read -r seconds kilobytes < <(python3 "$here/measure.py" $command)
    times[$pair/$tool]+="$seconds "
    rss[$pair/$tool]=$kilobytes
  done
done

printf '%s MiB of real text (manual pages: Japanese; French for cp1252), %d rounds, %s cores\n\n' \
  "$size" "$rounds" "$(nproc)"
printf '| pair | tool | best MB/s | median MB/s | peak RSS (MiB) | qlconv (median) vs this |\n'
printf '|---|---|---:|---:|---:|---:|\n'
for entry in "${commands[@]}"; do
  IFS='|' read -r pair tool command <<<"$entry"
  input=${command##* }
  python3 - "$(stat -c %s "$input")" "${times[$pair/$tool]}" "${rss[$pair/$tool]}" "$pair" "$tool" \
    "${times[$pair/qlconv]}" <<'PY'
import statistics, sys
size = int(sys.argv[1])
seconds = sorted(float(s) for s in sys.argv[2].split())
ours = statistics.median(float(s) for s in sys.argv[6].split())
rss = int(sys.argv[3]) / 1024
ratio = "" if sys.argv[5] == "qlconv" else f"{statistics.median(seconds) / ours:.2f}x"
print(f"| {sys.argv[4]} | {sys.argv[5]} | {size / seconds[0] / 1e6:.0f} | "
      f"{size / statistics.median(seconds) / 1e6:.0f} | {rss:.1f} | {ratio} |")
PY
done
