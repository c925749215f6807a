#!/usr/bin/env bash
# scripts/build.sh CONFIG: configures and builds one configuration.
#   native  build/        64-bit, with benchmarks
#   m32     build32/      32-bit (-m32)
#   asan    build-asan/   AddressSanitizer + UndefinedBehaviorSanitizer
#   tsan    build-tsan/   ThreadSanitizer
#   fuzz    build-fuzz/   clang, libFuzzer targets
set -euo pipefail
cd "$(dirname "$0")/.."
config=${1:-native}
jobs=$(nproc)
case "$config" in
  native) dir=build;      args=(-DQLCS_BENCH=ON) ;;
  m32)    dir=build32;    args=(-DCMAKE_TOOLCHAIN_FILE=cmake/i386-toolchain.cmake) ;;
  asan)   dir=build-asan; args=(-DQLCS_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug) ;;
  tsan)   dir=build-tsan; args=(-DQLCS_TSAN=ON) ;;
  fuzz)   dir=build-fuzz; args=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQLCS_FUZZ=ON -DQLCS_TESTS=OFF) ;;
  *) echo "build.sh: unknown configuration '$config' (native, m32, asan, tsan, fuzz)" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
