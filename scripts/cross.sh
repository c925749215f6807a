#!/usr/bin/env bash
# scripts/cross.sh ARCH [--only LABEL] [--leave-out LABEL]... [CTEST ARGS...]:
# builds build-ARCH/ (s390x or arm64,
# with clang against Debian's runtimes of that architecture: scripts/build.sh
# ARCH) and runs its test suites under qemu-user. The tests that start
# programs of their own (qlconv, the loader's child processes) start the
# architecture's programs: in a private user and mount namespace, the kernel
# is told to run them through qemu too (a binfmt_misc instance of that
# namespace alone; nothing of the machine changes). Where a program of the
# architecture cannot be started so (a container, a chroot, a kernel before
# 6.7), every test that starts programs (ctest label starts-programs) is left
# out, and the run names them; QLCS_CROSS_NO_BINFMT=1 takes that way on any
# machine. Valgrind is the machine's own, so its tests never run here; nor
# does anything with sanitizers. --leave-out leaves out the tests with that
# ctest label (the test command: exhaustive, on arm64). --only builds the
# test programs with that ctest label alone (and qlconv) and runs their
# tests (the test command: processor-paths, on arm64).
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:?usage: scripts/cross.sh s390x|arm64 [ctest arguments]}
shift
leave_out=()
only=""
while :; do
  case "${1:-}" in
    --leave-out) leave_out+=("${2:?--leave-out needs a label}"); shift 2 ;;
    --only) only=${2:?--only needs a label}; shift 2 ;;
    *) break ;;
  esac
done
case "$arch" in
  s390x) qemu=qemu-s390x-static triplet=s390x-linux-gnu
         # ELF, 64-bit, big-endian, machine 22 (S/390)
         magic='\x7f\x45\x4c\x46\x02\x02\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x16'
         mask='\xff\xff\xff\xff\xff\xff\xff\xfc\xff\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff' ;;
  arm64) qemu=qemu-aarch64-static triplet=aarch64-linux-gnu
         # ELF, 64-bit, little-endian, machine 183 (AArch64)
         magic='\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
         mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff' ;;
  *) echo "cross.sh: unknown architecture '$arch' (s390x, arm64)" >&2; exit 2 ;;
esac
root=${QLCS_CROSS_ROOT:-/opt/qlcs-cross/$arch}
interpreter=$(command -v "$qemu") || { echo "cross.sh: $qemu is not installed: run scripts/setup.sh" >&2; exit 1; }
[ -e "$root/usr/lib/$triplet/pkgconfig/icu-uc.pc" ] ||
  { echo "cross.sh: no $arch root at $root: run scripts/setup.sh" >&2; exit 1; }

if [ -n "$only" ]; then
  bash scripts/build.sh "$arch" "qlcs_label_$only" qlconv
else
  bash scripts/build.sh "$arch"
fi

# Every program of the architecture finds its loader and libraries in the
# root, also when a test starts it.
export QEMU_LD_PREFIX=$root
excluded='_valgrind$'
register() { # in the namespace: a binfmt_misc instance of its own
  mount -t binfmt_misc qlcs-cross /proc/sys/fs/binfmt_misc &&
    printf ':qlcs-%s:M::%s:%s:%s:F' "$arch" "$magic" "$mask" "$interpreter" >/proc/sys/fs/binfmt_misc/register
}
in_namespace=(unshare --user --map-root-user --mount)
setup="$(declare -f register); arch=$arch magic='$magic' mask='$mask' interpreter=$interpreter register"
# The check is the real thing: a program of the architecture started as a
# test starts it (exec, no emulator named), after the registration.
probe=$(pwd)/build-$arch/bin/qlconv
ctest_args=(-E "$excluded")
if [ -n "$only" ]; then
  ctest_args+=(-L "^$only\$")
  echo "cross.sh: built and run here: the test programs labelled $only"
fi
if [ -z "${QLCS_CROSS_NO_BINFMT:-}" ] &&
   "${in_namespace[@]}" bash -c "$setup && '$probe' --version" >/dev/null 2>&1; then
  run=("${in_namespace[@]}" bash -c "$setup && exec \"\$@\"" _)
else
  # Every test that starts a program of the build carries the label
  # starts-programs (tests/CMakeLists.txt); without binfmt_misc the kernel
  # cannot start them (exit 126), so they are left out and named.
  left_out=$(cd "build-$arch" && ctest -N -L starts-programs -E "$excluded" | sed -n 's/^ *Test *#[0-9]*: //p')
  echo "cross.sh: this machine cannot start $arch programs from the tests (no binfmt_misc of its own" \
    "in a user namespace: a container, a chroot or a kernel before 6.7); the" \
    "$(printf '%s\n' "$left_out" | grep -c .) tests that start programs (label starts-programs) are left out:"
  printf '%s\n' "$left_out" | sed 's/^/  /'
  leave_out+=(starts-programs)
  run=()
fi
if [ ${#leave_out[@]} -gt 0 ]; then
  ctest_args+=(-LE "^($(IFS='|'; echo "${leave_out[*]}"))\$")
  echo "cross.sh: left out here: the tests labelled ${leave_out[*]}"
fi
cd "build-$arch"
"${run[@]}" ctest -j "${QLCS_JOBS:-$(nproc)}" --output-on-failure "${ctest_args[@]}" "$@"
