#!/usr/bin/env bash
# bench/charsets/speed.sh [BUILD_DIR] [ROUNDS] [SET...]: the sets (all by
# default, else those named, as in the table's first column) converted through
# ICU, as whole processes, against iconv(1) and uconv on the same real text:
# translated manual pages (Debian's manpages-LANG packages, fetched with
# apt-get download and unpacked with dpkg -x into a temporary folder, never
# installed), kept to what each set holds (qlconv -c) and repeated to about
# 16 MiB of UTF-8. Each set is read into UTF-8 and written from it; every
# tool's CPU time (perf stat's task-clock: user and system) is the best of
# ROUNDS (default 7) rounds taken in turn, as MB/s of input. "limit" is the
# bare loop on the text in memory (bench/charsets/icu_limit.cpp): the
# set's tables for a single- or double-byte set, ICU's ucnv_convertEx for
# the others.
# The single-byte loops were tuned on the fr and uk texts; de and ru check
# them. Debian has no Korean manual pages: ISO-2022-KR runs on Debian's
# Korean FAQ (debian-faq-ko, its HTML without the tags) and on the Ukrainian
# text, whose Cyrillic KS X 1001 holds, shifting at every word. The text is
# first kept to what glibc's table holds too, where glibc has the set.
set -euo pipefail
build=$(realpath "${1:-build}")
rounds=${2:-7}
shift $(( $# < 2 ? $# : 2 ))
only=" $* "
qlconv=$build/bin/qlconv
limit=$build/bench/charsets_icu_limit
tmp=$(mktemp -d /tmp/qlcs-charsets-speed-XXXXXX)
trap 'rm -rf "$tmp"' EXIT

text() { # text LANG [PACKAGE]: the package's manual pages as plain UTF-8
  local lang=$1 package=${2:-manpages-$1}
  [ -s "$tmp/$lang.txt" ] && return
  mkdir -p "$tmp/$lang"
  (cd "$tmp/$lang" && apt-get download "$package" > /dev/null 2>&1)
  dpkg -x "$tmp/$lang"/*.deb "$tmp/$lang/root"
  find "$tmp/$lang/root/usr/share/man/${3:-}" -name '*.gz' | sort | head -600 | xargs zcat 2> /dev/null |
    grep -v '^[.'"'"']' | iconv -c -f UTF-8 -t UTF-8 > "$tmp/$lang.txt" || true
}

html() { # html LANG PACKAGE: the package's HTML documents as plain UTF-8, without the tags
  local lang=$1 package=$2
  [ -s "$tmp/$lang.txt" ] && return
  mkdir -p "$tmp/$lang"
  (cd "$tmp/$lang" && apt-get download "$package" > /dev/null 2>&1)
  dpkg -x "$tmp/$lang"/*.deb "$tmp/$lang/root"
  find "$tmp/$lang/root/usr/share/doc" -name '*.html' | sort | xargs cat | sed -e 's/<[^>]*>//g' -e '/^[[:space:]]*$/d' |
    iconv -c -f UTF-8 -t UTF-8 > "$tmp/$lang.txt" || true
}

grow() { # grow IN OUT: IN repeated to about 16 MiB
  local size
  size=$(stat -c %s "$1")
  : > "$2"
  for _ in $(seq $(( 16 * 1024 * 1024 / (size + 1) + 1 ))); do cat "$1" >> "$2"; done
}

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

measure() { # measure SET WAY FILE GLIBC-NAME ICU-CONVERTER (WAY: read into UTF-8, write from it)
  local set=$1 way=$2 file=$3 glibc=$4 icu=$5 bytes q=() i=() u=()
  bytes=$(stat -c %s "$file")
  local ours=(-f "$set" -t UTF-8) theirs=(-f "$glibc" -t UTF-8) icus=(-f "$icu" -t UTF-8)
  if [ "$way" = write ]; then
    ours=(-f UTF-8 -t "$set") theirs=(-f UTF-8 -t "$glibc") icus=(-f UTF-8 -t "$icu")
  fi
  for _ in $(seq "$rounds"); do
    q+=("$(cpu "$qlconv" "${ours[@]}" "$file")")
    i+=("$(cpu iconv "${theirs[@]}" "$file")")
    u+=("$(cpu uconv "${icus[@]}" "$file")")
  done
  local rq ri ru rl
  rq=$(rate "$bytes" "${q[@]}") ri=$(rate "$bytes" "${i[@]}") ru=$(rate "$bytes" "${u[@]}")
  rl=$("$limit" "$icu" "$way" "$file" 2> /dev/null || echo -)
  printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$set ($lang)" "$way" "$rq" "$ri" "$ru" "$rl" \
    "$(awk -v q="$rq" -v i="$ri" 'BEGIN { if (q + 0 > 0 && i + 0 > 0) printf "%.2f", q / i; else print "-" }')"
}

text fr; text de; text uk; text ru; text ja; text zh_CN manpages-zh zh_CN; text zh_TW manpages-zh zh_TW
html ko debian-faq-ko
echo '| set (text) | way | qlconv | iconv | uconv | limit | qlconv / iconv |'
echo '|---|---|---:|---:|---:|---:|---:|'
# set:text:ICU converter (for the limit):glibc's name
for entry in "ISO-8859-15:fr:ibm-923_P100-1998:ISO-8859-15" "ISO-8859-15:de:ibm-923_P100-1998:ISO-8859-15" \
  "macintosh:fr:macos-0_2-10.2:MACINTOSH" "IBM01141:de:ibm-1141_P100-1997:CP1141" \
  "KOI8-U:uk:ibm-1168_P100-2002:KOI8-U" "KOI8-U:ru:ibm-1168_P100-2002:KOI8-U" \
  "CP1125:uk:ibm-1125_P100-1997:CP1125" "ibm-1251:ru:ibm-1251_P100-1995:CP1251" \
  "IBM-943:ja:ibm-943_P130-1999:IBM-943" "GB18030:zh_CN:gb18030:GB18030" \
  "Big5-HKSCS:zh_TW:ibm-1375_P100-2008:BIG5-HKSCS" "EUC-TW:zh_TW:euc-tw-2014:EUC-TW" \
  "ISO-2022-CN:zh_CN:ISO_2022,locale=zh,version=0:ISO-2022-CN" "HZ-GB-2312:zh_CN:HZ:HZ" \
  "ISO-2022-KR:ko:ISO_2022,locale=ko,version=0:ISO-2022-KR" "ISO-2022-KR:uk:ISO_2022,locale=ko,version=0:ISO-2022-KR" "UTF-7:fr:UTF-7:UTF-7"; do
  IFS=: read -r set lang icu glibc <<< "$entry"
  [ "$only" = "  " ] || [[ "$only" == *" $set "* ]] || continue
  grow "$tmp/$lang.txt" "$tmp/in.utf8"
  # What glibc's table holds too, so that iconv converts the whole text.
  { iconv -c -f UTF-8 -t "$glibc" "$tmp/in.utf8" | iconv -c -f "$glibc" -t UTF-8 > "$tmp/in.common"; } 2> /dev/null || true
  [ -s "$tmp/in.common" ] && mv "$tmp/in.common" "$tmp/in.utf8"
  "$qlconv" -c -s -f UTF-8 -t "$set" "$tmp/in.utf8" > "$tmp/in.set"
  "$qlconv" -f "$set" -t UTF-8 "$tmp/in.set" > "$tmp/in.back"
  measure "$set" read "$tmp/in.set" "$glibc" "$icu"
  measure "$set" write "$tmp/in.back" "$glibc" "$icu"
done
echo "(MB/s of input by CPU time, best of $rounds; \"stops\": the tool refused the text)"
