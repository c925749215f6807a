#!/usr/bin/env bash
# The single-byte routes as whole processes, by CPU time: qlconv (strict, the
# default), glibc iconv, ICU's uconv and "bare" (the plug-in's "MapString"
# alone on 1 MiB blocks cut at line ends, bench/qlconv/bare.cpp: the limit
# that qlconv's frame and checks cannot pass), each run ROUNDS times in turn
# on one core (taskset), output to /dev/null. CPU time (perf stat's
# task-clock: user + system, to the microsecond) holds
# on a busy machine where elapsed time does not; the best round of each is
# kept. A second build (BASE) is measured in the same rounds, for before and
# after.
#
# Then the limit: the services' loop alone on the same text (ConvertString
# in 1 MiB calls, bench/services/services_limit.cpp), for this build and BASE.
#
# The text is real: the French, German and Russian translations of the
# manual pages (Debian's manpages-fr, manpages-de and manpages-ru,
# downloaded with apt-get download and unpacked with dpkg -x into TEXT_DIR;
# never installed, never committed), what cp1252 and KOI8-R hold of it,
# repeated to about 32 MiB.
#
# Usage: bench/qlconv/single_byte.sh [BUILD_DIR] [ROUNDS] [BASE_BUILD_DIR]
#   CORE (default 3) is the core the runs are pinned to; TEXT_DIR (default
#   BUILD_DIR/bench-text) where the text is kept.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
rounds=${2:-5}
base=${3:+$(cd "$3" && pwd)}
core=${CORE:-3}
text=${TEXT_DIR:-$build/bench-text}
mkdir -p "$text"

for package in fr de ru; do
  [ -s "$text/$package.raw" ] && continue
  (cd "$text" && apt-get download "manpages-$package" > /dev/null)
  rm -rf "${text:?}/$package" && mkdir -p "$text/$package"
  dpkg -x "$text"/manpages-${package}_*.deb "$text/$package"
  find "$text/$package" -name '*.gz' -print0 | sort -z | xargs -0 zcat > "$text/$package.raw"
done
repeat() { # repeat FILE OUT: FILE over and over up to 32 MiB
  [ -s "$2" ] && return
  python3 - "$1" "$2" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
with open(sys.argv[2], "wb") as out:
    written = 0
    while written == 0 or written + len(data) <= 32 << 20:
        out.write(data)
        written += len(data)
PY
}
# Only what each set holds, so that strict runs convert it all.
for package in fr de; do
  [ -s "$text/$package.cp1252" ] || iconv -c -f UTF-8 -t CP1252 "$text/$package.raw" > "$text/$package.cp1252" || true
  [ -s "$text/$package.cp1252.utf8" ] || iconv -f CP1252 -t UTF-8 "$text/$package.cp1252" > "$text/$package.cp1252.utf8"
  repeat "$text/$package.cp1252" "$text/$package-32.cp1252"
  repeat "$text/$package.cp1252.utf8" "$text/$package-32.utf8"
done
[ -s "$text/ru.koi8r" ] || iconv -c -f UTF-8 -t KOI8-R "$text/ru.raw" > "$text/ru.koi8r" || true
[ -s "$text/ru.koi8r.utf8" ] || iconv -f KOI8-R -t UTF-8 "$text/ru.koi8r" > "$text/ru.koi8r.utf8"
repeat "$text/ru.koi8r" "$text/ru-32.koi8r"
repeat "$text/ru.koi8r.utf8" "$text/ru-32.utf8"

bare=$build/bench/qlconv_bare
if [ ! -x "$bare" ] || [ "$here/bare.cpp" -nt "$bare" ]; then
  mkdir -p "$build/bench"
  c++ -O2 -std=c++17 -I"$here/../../include" "$here/bare.cpp" -o "$bare" -ldl
fi
limit=$build/bench/services_limit
if [ ! -x "$limit" ] || [ "$here/../services/services_limit.cpp" -nt "$limit" ]; then
  mkdir -p "$build/bench"
  c++ -O2 -std=c++17 -I"$here/../../include" "$here/../services/services_limit.cpp" -o "$limit" -ldl
fi

# pair|tool|command (the input file last)
commands=()
add() { # add PAIR FROM TO ICONV_FROM ICONV_TO UCONV_FROM UCONV_TO PLUGIN_FROM PLUGIN_TO FILE
  commands+=("$1|qlconv|$build/bin/qlconv -f $2 -t $3 ${10}")
  [ -n "$base" ] && commands+=("$1|qlconv before|$base/bin/qlconv -f $2 -t $3 ${10}")
  commands+=("$1|iconv|iconv -f $4 -t $5 ${10}")
  commands+=("$1|uconv|uconv -f $6 -t $7 ${10}")
  commands+=("$1|bare|$bare $build/lib/libqlcs.so $8 $9 ${10}")
}
add cp1252-\>utf8 windows-1252 UTF-8 CP1252 UTF-8 windows-1252 UTF-8 cp1252 utf8 "$text/fr-32.cp1252"
add utf8-\>cp1252 UTF-8 windows-1252 UTF-8 CP1252 UTF-8 windows-1252 utf8 cp1252 "$text/fr-32.utf8"
add koi8r-\>utf8 KOI8-R UTF-8 KOI8-R UTF-8 KOI8-R UTF-8 k8-r utf8 "$text/ru-32.koi8r"
add utf8-\>koi8r UTF-8 KOI8-R UTF-8 KOI8-R UTF-8 KOI8-R utf8 k8-r "$text/ru-32.utf8"
add de:cp1252-\>utf8 windows-1252 UTF-8 CP1252 UTF-8 windows-1252 UTF-8 cp1252 utf8 "$text/de-32.cp1252"
add de:utf8-\>cp1252 UTF-8 windows-1252 UTF-8 CP1252 UTF-8 windows-1252 utf8 cp1252 "$text/de-32.utf8"

declare -A best
report=$(mktemp)
trap 'rm -f "$report"' EXIT
for ((round = 0; round < rounds; round++)); do
  for entry in "${commands[@]}"; do
    IFS='|' read -r pair tool command <<<"$entry"
    # shellcheck disable=SC2086 # the command is split into its words on purpose
    taskset -c "$core" perf stat -x, -e task-clock -o "$report" $command > /dev/null
    seconds=$(awk -F, '/task-clock/ { print $1 / 1000 }' "$report")
    key=$pair/$tool
    if [ -z "${best[$key]:-}" ] || awk -v a="$seconds" -v b="${best[$key]}" 'BEGIN { exit !(a < b) }'; then
      best[$key]=$seconds
    fi
  done
done

printf 'Whole processes on core %s, best CPU time (task-clock) of %d rounds, load %s\n\n' "$core" "$rounds" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '| pair | tool | CPU s | MB/s | iconv / this | uconv / this |\n|---|---|---:|---:|---:|---:|\n'
for entry in "${commands[@]}"; do
  IFS='|' read -r pair tool command <<<"$entry"
  size=$(stat -c %s "${command##* }")
  awk -v pair="$pair" -v tool="$tool" -v s="${best[$pair/$tool]}" -v size="$size" \
      -v i="${best[$pair/iconv]}" -v u="${best[$pair/uconv]}" \
      'BEGIN { printf "| %s | %s | %.4f | %.0f | %.2fx | %.2fx |\n", pair, tool, s, size / s / 1e6, i / s, u / s }'
done

# The limit: the services' loop alone, on each text once (not repeated).
printf '\nThe services alone (ConvertString, 1 MiB calls, best of %d passes, thread CPU time), MB/s\n\n' $((3 * rounds))
libraries=("$build/filters/qlutil.so")
[ -n "$base" ] && libraries+=("$base/filters/qlutil.so")
printf '| pair | this build |%s\n|---|---:|%s\n' "${base:+ before |}" "${base:+---:|}"
for entry in "cp1252->utf8 7 53 fr.cp1252" "utf8->cp1252 53 7 fr.cp1252.utf8" "koi8r->utf8 73 53 ru.koi8r" \
    "utf8->koi8r 53 73 ru.koi8r.utf8" "de:cp1252->utf8 7 53 de.cp1252" "de:utf8->cp1252 53 7 de.cp1252.utf8"; do
  read -r pair source target file <<< "$entry"
  rates=$(taskset -c "$core" "$limit" "$source" "$target" "$text/$file" $((3 * rounds)) "${libraries[@]}" |
    awk '{ printf " %s |", $2 }')
  printf '| %s |%s\n' "$pair" "$rates"
done
