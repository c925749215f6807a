#!/usr/bin/env bash
# bench/charsets/jisx0213_speed.sh [BUILD_DIR] [ROUNDS]: EUC-JIS-2004,
# Shift_JIS-2004 and ISO-2022-JP-2004 read into UTF-8 and written from it by
# qlconv and by iconv(1) (glibc's EUC-JISX0213, SHIFT_JISX0213,
# ISO-2022-JP-3), as whole processes, the way bench/charsets/speed.sh
# measures the other ICU-served sets: CPU time (perf stat's task-clock) of
# the best of ROUNDS (default 7) rounds taken in turn, as MB/s of input, on
# Debian's Japanese manual pages (manpages-ja, fetched with apt-get download
# and unpacked into a temporary folder, never installed) repeated to about
# 16 MiB of UTF-8 and kept, for each set, to what both converters hold.
set -euo pipefail
build=$(realpath "${1:-build}")
rounds=${2:-7}
qlconv=$build/bin/qlconv
tmp=$(mktemp -d /tmp/qlcs-jisx0213-speed-XXXXXX)
trap 'rm -rf "$tmp"' EXIT

(cd "$tmp" && apt-get download manpages-ja > /dev/null 2>&1)
dpkg -x "$tmp"/*.deb "$tmp/root"
find "$tmp/root/usr/share/man/" -name '*.gz' | sort | head -600 | xargs zcat 2> /dev/null |
  grep -v '^[.'"'"']' | iconv -c -f UTF-8 -t UTF-8 > "$tmp/ja.txt" || true
size=$(stat -c %s "$tmp/ja.txt")
: > "$tmp/in.utf8"
for _ in $(seq $(( 16 * 1024 * 1024 / (size + 1) + 1 ))); do cat "$tmp/ja.txt" >> "$tmp/in.utf8"; done

cpu() { # cpu COMMAND...: CPU milliseconds of one run, or "x" when it fails
  local out
  if out=$(perf stat -x, -e task-clock "$@" 2>&1 > /dev/null); then
    echo "$out" | awk -F, '/task-clock/ { print $1 }'
  else
    echo x
  fi
}

rate() { # rate BYTES MS...: MB/s of the fastest run ("stops" when a run failed)
  local bytes=$1
  shift
  printf '%s\n' "$@" | awk -v b="$bytes" '$1 == "x" { bad = 1 } $1 != "x" && (best == "" || $1 < best) { best = $1 }
    END { if (bad) print "stops"; else printf "%.0f\n", b / (best / 1000) / 1e6 }'
}

echo '| set | way | qlconv | iconv | qlconv / iconv |'
echo '|---|---|---:|---:|---:|'
for entry in EUC-JIS-2004:EUC-JISX0213 Shift_JIS-2004:SHIFT_JISX0213 ISO-2022-JP-2004:ISO-2022-JP-3; do
  set=${entry%%:*} glibc=${entry#*:}
  "$qlconv" -c -s -f UTF-8 -t "$set" "$tmp/in.utf8" | "$qlconv" -f "$set" -t UTF-8 |
    iconv -c -f UTF-8 -t "$glibc" 2> /dev/null | iconv -f "$glibc" -t UTF-8 > "$tmp/text.utf8" || true
  "$qlconv" -f UTF-8 -t "$set" "$tmp/text.utf8" > "$tmp/text.set"
  for way in read write; do
    if [ "$way" = read ]; then
      file=$tmp/text.set ours=(-f "$set" -t UTF-8) theirs=(-f "$glibc" -t UTF-8)
    else
      file=$tmp/text.utf8 ours=(-f UTF-8 -t "$set") theirs=(-f UTF-8 -t "$glibc")
    fi
    # The same output from both, or the figures mean nothing.
    cmp -s <("$qlconv" "${ours[@]}" "$file") <(iconv "${theirs[@]}" "$file") || echo "($set $way: the outputs differ)" >&2
    q=() i=()
    for _ in $(seq "$rounds"); do
      q+=("$(cpu "$qlconv" "${ours[@]}" "$file")")
      i+=("$(cpu iconv "${theirs[@]}" "$file")")
    done
    bytes=$(stat -c %s "$file")
    rq=$(rate "$bytes" "${q[@]}") ri=$(rate "$bytes" "${i[@]}")
    printf '| %s | %s | %s | %s | %s |\n' "$set" "$way" "$rq" "$ri" \
      "$(awk -v q="$rq" -v i="$ri" 'BEGIN { if (q + 0 > 0 && i + 0 > 0) printf "%.2f", q / i; else print "-" }')"
  done
done
echo "(MB/s of input by CPU time, best of $rounds, load $(cut -d' ' -f1 /proc/loadavg))"
