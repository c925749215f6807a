#!/usr/bin/env bash
# scripts/build.sh CONFIG [TARGET...]: configures and builds one
# configuration (only the TARGETs when given), warnings as errors; through
# ccache where it is installed, on QLCS_JOBS jobs (all the cores by default;
# the test command's other scripts take it too).
#   native   build/          64-bit, tests and benchmarks (RelWithDebInfo)
#   demo     build/          64-bit, qlconv, the plug-in and the services only
#   release  build-release/  64-bit Release, installed under /usr
#                            (lib/<multiarch>/, the layout of the packages)
#   clang    build-clang/    64-bit, clang
#   m32      build32/        32-bit (-m32), Debug: unoptimised, assertions on
#   asan     build-asan/     clang, AddressSanitizer + UndefinedBehaviorSanitizer,
#                            Debug (assertions on) at -O1, which the
#                            sanitizers need to run at a useful speed: its
#                            tests take a third of the CPU time they take
#                            at -O0, for half as much again to build
#   tsan     build-tsan/     ThreadSanitizer
#   fuzz     build-fuzz/     clang, libFuzzer targets
#   s390x    build-s390x/    64-bit IBM Z, big-endian (cross: clang with Debian's
#                            s390x runtimes; scripts/cross.sh tests it): -O2
#                            without debug information, which nothing reads
#                            under the emulator (a fifth less CPU time to
#                            build than with it)
#   arm64    build-arm64/    64-bit Arm (cross, the same way)
set -euo pipefail
cd "$(dirname "$0")/.."
config=${1:-native}
jobs=${QLCS_JOBS:-$(nproc)}
clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
case "$config" in
  native)  dir=build;         args=(-DQLCS_TESTS=ON -DQLCS_BENCH=ON) ;;
  demo)    dir=build;         args=(-DQLCS_TESTS=OFF -DQLCS_BENCH=OFF) ;;
  release) dir=build-release; args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr) ;;
  clang)   dir=build-clang;   args=("${clang[@]}") ;;
  m32)     dir=build32;       args=(-DCMAKE_TOOLCHAIN_FILE=cmake/i386-toolchain.cmake -DCMAKE_BUILD_TYPE=Debug) ;;
  asan)    dir=build-asan;    args=("${clang[@]}" -DQLCS_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
                                    -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1") ;;
  tsan)    dir=build-tsan;    args=(-DQLCS_TSAN=ON) ;;
  fuzz)    dir=build-fuzz;    args=("${clang[@]}" -DQLCS_FUZZ=ON -DQLCS_TESTS=OFF) ;;
  s390x|arm64) dir=build-$config; args=("-DCMAKE_TOOLCHAIN_FILE=cmake/$config-toolchain.cmake" -DCMAKE_BUILD_TYPE=Release
                                    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG") ;;
  *) echo "build.sh: unknown configuration '$config' (native, demo, release, clang, m32, asan, tsan, fuzz, s390x, arm64)" >&2; exit 2 ;;
esac
shift || true
# Every configuration but build/ (the tree developers rebuild file by file,
# which also shows that each test source compiles alone) compiles each test
# program as one unit: a whole build parses GoogleTest's headers once a
# program instead of once a file.
if [ "$dir" = build ]; then args+=(-DQLCS_UNITY_TESTS=OFF); else args+=(-DQLCS_UNITY_TESTS=ON); fi
if command -v ccache >/dev/null; then
  args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$dir" -G Ninja -DQLCS_WERROR=ON "${args[@]}" >/dev/null
cmake --build "$dir" -j "$jobs" ${1:+--target "$@"}
