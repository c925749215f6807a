#!/usr/bin/env bash
# bench/charsets/speed.sh [BUILD_DIR]: a few sets converted through ICU, as
# whole processes, against iconv and uconv on the same real text: translated
# manual pages (Debian's manpages-LANG packages, fetched with apt-get
# download and unpacked with dpkg -x into a temporary folder), repeated to
# about 16 MiB of UTF-8 per set. Prints MB/s of input for qlconv, iconv and
# uconv, reading the set into UTF-8 and writing it from UTF-8; the best of
# three runs each.
set -euo pipefail
build=$(realpath "${1:-build}")
qlconv=$build/bin/qlconv
tmp=$(mktemp -d /tmp/qlcs-charsets-speed-XXXXXX)
trap 'rm -rf "$tmp"' EXIT

text() { # text LANG: the package's manual pages as plain UTF-8
  local lang=$1
  mkdir -p "$tmp/$lang"
  (cd "$tmp/$lang" && apt-get download "manpages-$lang" > /dev/null 2>&1)
  dpkg -x "$tmp/$lang"/*.deb "$tmp/$lang/root"
  find "$tmp/$lang/root/usr/share/man" -name '*.gz' | sort | head -400 | xargs zcat 2> /dev/null |
    grep -v '^[.'"'"']' | iconv -c -f UTF-8 -t UTF-8 > "$tmp/$lang.txt" || true
}

grow() { # grow IN OUT: IN repeated to about 16 MiB
  local size
  size=$(stat -c %s "$1")
  : > "$2"
  for _ in $(seq $(( 16 * 1024 * 1024 / (size + 1) + 1 ))); do cat "$1" >> "$2"; done
}

best() { # best COMMAND...: the fastest of three runs, in seconds
  local t best=999
  for _ in 1 2 3; do
    t=$( { TIMEFORMAT=%R; time "$@" > /dev/null 2>&1; } 2>&1)
    best=$(echo "$t $best" | awk '{print ($1 < $2) ? $1 : $2}')
  done
  echo "$best"
}

rate() { awk -v b="$1" -v t="$2" 'BEGIN { if (t <= 0) t = 0.001; printf "%.0f", b / t / 1e6 }'; }

text fr; text uk; text zh
# Each set with text it holds. Debian has no Korean manual pages: ISO-2022-KR
# is measured on the Ukrainian text, whose Cyrillic KS X 1001 holds (the few
# letters it lacks become "?" when the input is made), shifting in and out
# of it at every word as Korean text does.
printf '%-12s %-6s %10s %10s %10s\n' set way qlconv iconv uconv
for pair in "ISO-8859-15:fr" "KOI8-U:uk" "GB18030:zh" "UTF-32:zh" "ISO-2022-KR:uk"; do
  set=${pair%%:*} lang=${pair#*:}
  grow "$tmp/$lang.txt" "$tmp/in.utf8"
  "$qlconv" -c -s -f UTF-8 -t "$set" "$tmp/in.utf8" > "$tmp/in.set"
  bytes=$(stat -c %s "$tmp/in.set")
  q=$(best "$qlconv" -f "$set" -t UTF-8 "$tmp/in.set")
  i=$(best iconv -f "$set" -t UTF-8 "$tmp/in.set")
  u=$(best uconv -f "$set" -t UTF-8 "$tmp/in.set")
  printf '%-12s %-6s %10s %10s %10s\n' "$set" read "$(rate "$bytes" "$q")" "$(rate "$bytes" "$i")" "$(rate "$bytes" "$u")"
  "$qlconv" -f "$set" -t UTF-8 "$tmp/in.set" > "$tmp/in.back"
  bytes=$(stat -c %s "$tmp/in.back")
  q=$(best "$qlconv" -f UTF-8 -t "$set" "$tmp/in.back")
  i=$(best iconv -f UTF-8 -t "$set" "$tmp/in.back")
  u=$(best uconv -f UTF-8 -t "$set" "$tmp/in.back")
  printf '%-12s %-6s %10s %10s %10s\n' "$set" write "$(rate "$bytes" "$q")" "$(rate "$bytes" "$i")" "$(rate "$bytes" "$u")"
done
echo "(MB/s of input, best of three, whole processes)"
