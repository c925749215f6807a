#!/usr/bin/env bash
# Installs what is needed, builds every configuration and runs every test:
# 64-bit (gcc, RelWithDebInfo), 64-bit Release (gcc: the Debian packages'
# build, made with dpkg-buildpackage, which runs the tests; the packages are
# then checked with lintian and installed where nothing of the machine
# changes), 32-bit (gcc, Debug), s390x (big-endian) and arm64 (clang,
# cross-built, tested under qemu-user), clang with AddressSanitizer+UBSan
# (Debug at -O1), ThreadSanitizer (threaded tests), and a short run of every
# fuzzer. Every build treats warnings as errors.
# What runs where, so that the command fits a small machine (measured on two
# cores, configuration by configuration: 43 minutes wall under load, 75 CPU
# minutes, installs 50 s; by README's set-up section, about 39 minutes on a
# fresh 2-core machine):
#   - every test runs in the 64-bit, 32-bit, s390x and clang
#     AddressSanitizer+UBSan configurations, and in the packages' Release
#     build (all but valgrind's, which the 64-bit build runs);
#   - clang builds once, under the sanitizers (its warnings, and UBSan's
#     check of calls through function pointers, which gcc lacks), at -O1:
#     at -O0 its tests took three times the CPU time; gcc builds Debug
#     (32-bit: the unoptimised build, also the cheaper one to compile),
#     RelWithDebInfo (64-bit) and Release;
#   - s390x runs every test (the one big-endian run: byte order reaches
#     past the processor-paths programs, into qlconv's UTF-16); arm64
#     builds and runs the test programs of the code whose paths differ by
#     processor (label processor-paths) less the exhaustive cases (every
#     code point, cell or pair, label exhaustive): the rest goes through
#     the same code, which 32-bit (little-endian, no SSE2) and s390x
#     (unsigned char, big-endian) cover in full; both build at -O2 without
#     debug information, which nothing reads under the emulator;
#   - ThreadSanitizer builds and runs the threaded tests alone (label
#     threads), the fuzz configuration the fuzzers alone;
#   - the Release build is the package build's own: Release is built once.
#     (scripts/build.sh release still makes build-release/ for a developer.)
# Ends with a line per configuration (its counts, wall and CPU time) and
# one summary line.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
started=$SECONDS
clock=$started
minutes() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
cpu_now() { # cpu: the CPU time (user+sys), in seconds, of every program this
  # run has waited for (the shell's own times: not in a command substitution)
  times >"$times_file"
  cpu=$(tail -1 "$times_file" | sed 's/[ms]/ /g' | awk '{ printf "%d", $1 * 60 + $2 + $3 * 60 + $4 }')
}
cpu_now
cpu_clock=$cpu
lap() { # lap: the wall and CPU time since the last call, for the summary
  local now=$SECONDS
  cpu_now
  lap="$(minutes $((now - clock))), $(minutes $((cpu - cpu_clock))) CPU"
  clock=$now
  cpu_clock=$cpu
}
bash scripts/setup.sh || exit 1
lap
summary=("setup (installs): $lap")
jobs=${QLCS_JOBS:-$(nproc)}
passed=0
failed=0

count_ctest() { # label log: adds the counts of ctest's closing line
  local label=$1 log=$2 total failures
  total=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2/p' "$log" | tail -1)
  failures=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
  if [ -z "$total" ]; then total=0; failures=1; fi
  passed=$((passed + total - failures))
  failed=$((failed + failures))
  lap
  summary+=("$label: $((total - failures)) passed, $failures failed ($lap)")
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

cross() { # arch [ctest args...]: built and tested under qemu-user by scripts/cross.sh
  echo "=== $1: built with clang for $1, ctest under qemu-user"
  local log
  log=$(mktemp)
  bash scripts/cross.sh "$@" 2>&1 | tee "$log"
  count_ctest "$1 (qemu)" "$log"
  rm -f "$log"
}

packages() { # the Debian packages, built in Release with their tests, then checked
  echo "=== release: the Debian packages, built with their tests"
  local log status
  log=$(mktemp)
  bash scripts/package.sh 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  count_ctest "release (package build)" "$log"
  rm -f "$log"
  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
    summary+=("debian packages: passed")
  else
    failed=$((failed + 1))
    summary+=("debian packages: FAILED")
  fi
}

build() { # config [target...]
  echo "=== building $1"
  if ! bash scripts/build.sh "$@"; then
    failed=$((failed + 1))
    lap
    summary+=("$1: build FAILED ($lap)")
    return 1
  fi
}

build native && run_ctest "64-bit" build
packages
build m32 && run_ctest "32-bit" build32
cross s390x
cross arm64 --only processor-paths --leave-out exhaustive
build asan && ASAN_OPTIONS=detect_leaks=1 run_ctest "clang asan+ubsan" build-asan
build tsan qlcs_label_threads && TSAN_OPTIONS=halt_on_error=1 run_ctest "tsan" build-tsan -L threads
if [ -f fuzz/CMakeLists.txt ]; then
  build fuzz qlcs_fuzzers && run_ctest "fuzz" build-fuzz -L fuzz
fi

echo "=== summary"
printf '%s\n' "${summary[@]}"
cpu_now
echo "wall time: $(minutes $((SECONDS - started))) on $jobs cores, $(minutes "$cpu") CPU"
echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
