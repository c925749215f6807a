#!/usr/bin/env bash
# Installs what is needed, builds every configuration and runs every test:
# 64-bit, 64-bit Release, the Debian packages (built with dpkg-buildpackage,
# checked with lintian and installed where nothing of the machine changes),
# clang, 32-bit, s390x (big-endian) and arm64 (cross-built, tested under
# qemu-user), AddressSanitizer+UBSan,
# ThreadSanitizer (threaded tests), and a short run of every fuzzer. Every
# build treats warnings as errors. Ends with one summary line.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
bash scripts/setup.sh || exit 1
jobs=$(nproc)
passed=0
failed=0
summary=()

count_ctest() { # label log: adds the counts of ctest's closing line
  local label=$1 log=$2 total failures
  total=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2/p' "$log" | tail -1)
  failures=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
  if [ -z "$total" ]; then total=0; failures=1; fi
  passed=$((passed + total - failures))
  failed=$((failed + failures))
  summary+=("$label: $((total - failures)) passed, $failures failed")
}

run_ctest() { # label dir [ctest args...]
  local label=$1 dir=$2; shift 2
  echo "=== $label: ctest in $dir"
  local log
  log=$(mktemp)
  (cd "$dir" && ctest -j "$jobs" --output-on-failure "$@") 2>&1 | tee "$log"
  count_ctest "$label" "$log"
  rm -f "$log"
}

cross() { # arch: built and tested under qemu-user by scripts/cross.sh
  echo "=== $1: built with clang for $1, ctest under qemu-user"
  local log
  log=$(mktemp)
  bash scripts/cross.sh "$1" 2>&1 | tee "$log"
  count_ctest "$1 (qemu)" "$log"
  rm -f "$log"
}

step() { # label command...: one check that counts as one test
  local label=$1; shift
  echo "=== $label"
  if "$@"; then
    passed=$((passed + 1))
    summary+=("$label: passed")
  else
    failed=$((failed + 1))
    summary+=("$label: FAILED")
  fi
}

build() { # config
  echo "=== building $1"
  if ! bash scripts/build.sh "$1"; then
    failed=$((failed + 1))
    summary+=("$1: build FAILED")
    return 1
  fi
}

build native && run_ctest "64-bit" build
build release && run_ctest "release" build-release
step "debian packages" bash scripts/package.sh
build clang && run_ctest "clang" build-clang
build m32 && run_ctest "32-bit" build32
cross s390x
cross arm64
build asan && ASAN_OPTIONS=detect_leaks=1 run_ctest "asan+ubsan" build-asan
build tsan && TSAN_OPTIONS=halt_on_error=1 run_ctest "tsan" build-tsan -L threads
if [ -f fuzz/CMakeLists.txt ]; then
  build fuzz && run_ctest "fuzz" build-fuzz -L fuzz
fi

echo "=== summary"
printf '%s\n' "${summary[@]}"
echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
