#!/usr/bin/env bash
# tests/python/readme_example.sh PYTHON README SAMPLE EXPECTED
# Runs README's Python example, taken from README as printed, with whatever
# qlcs package and engine library PYTHON finds in its environment (the build
# tree's for ctest, the installed packages' for scripts/package.sh): SAMPLE,
# Shift-JIS text, must give EXPECTED exactly; a malformed byte must be named
# with its offset on standard error, stepped over with the rest converted,
# and end with status 1.
set -euo pipefail
python=$1 readme=$(realpath "$2") sample=$(realpath "$3") expected=$(realpath "$4")
scratch=$(realpath "$(mktemp -d /tmp/qlcs-python-example-XXXXXX)")
trap 'rm -rf "$scratch"' EXIT
sed -n '/<!-- engine Python example: begin -->/,/<!-- engine Python example: end -->/p' "$readme" |
  sed '1,2d; $d' | sed '$d' > "$scratch/example.py"
[ -s "$scratch/example.py" ] || { echo "readme_example: README has no Python example between its markers" >&2; exit 1; }
cd "$scratch"
"$python" example.py < "$sample" > got
cmp "$expected" got
status=0
printf 'a\201 b' | "$python" example.py > skipped 2> err || status=$?
[ "$status" = 1 ] || { echo "readme_example: a malformed byte ended with status $status, not 1" >&2; cat err >&2; exit 1; }
printf 'a b' | cmp - skipped
grep -q 'byte offset 1' err || { echo "readme_example: the fault is not placed:" >&2; cat err >&2; exit 1; }
[ "$(wc -l < err)" = 1 ] || { echo "readme_example: more than the fault's one line:" >&2; cat err >&2; exit 1; }
echo "readme_example: README's Python example converts as expected and steps over the fault"
