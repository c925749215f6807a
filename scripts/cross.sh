#!/usr/bin/env bash
# scripts/cross.sh ARCH [CTEST ARGS...]: builds build-ARCH/ (s390x or arm64,
# with Debian's cross compilers: scripts/build.sh ARCH) and runs its test
# suites under qemu-user. The tests that start programs of their own (qlconv,
# the loader's child processes) start the architecture's programs: in a
# private user and mount namespace, the kernel is told to run them through
# qemu too (a binfmt_misc instance of that namespace alone; nothing of the
# machine changes). Where the kernel cannot do that, those tests are left out
# and the run says so. Valgrind is the machine's own, so its tests never run
# here; nor does anything with sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:?usage: scripts/cross.sh s390x|arm64 [ctest arguments]}
shift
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

bash scripts/build.sh "$arch"

# Every program of the architecture finds its loader and libraries in the
# root, also when a test starts it.
export QEMU_LD_PREFIX=$root
excluded='_valgrind$'
register() { # in the namespace: a binfmt_misc instance of its own
  mount -t binfmt_misc qlcs-cross /proc/sys/fs/binfmt_misc &&
    printf ':qlcs-%s:M::%s:%s:%s:F' "$arch" "$magic" "$mask" "$interpreter" >/proc/sys/fs/binfmt_misc/register
}
in_namespace=(unshare --user --map-root-user --mount)
if "${in_namespace[@]}" bash -c "$(declare -f register); arch=$arch magic='$magic' mask='$mask' interpreter=$interpreter register" 2>/dev/null; then
  run=("${in_namespace[@]}" bash -c "$(declare -f register); arch=$arch magic='$magic' mask='$mask' interpreter=$interpreter register && exec \"\$@\"" _)
else
  echo "cross.sh: this kernel cannot run $arch programs started by the tests here; the tests that start programs are left out"
  excluded+='|^Qlconv|^qlconv_|^LoaderTest\.BareName'
  run=()
fi
cd "build-$arch"
"${run[@]}" ctest -j "$(nproc)" --output-on-failure -E "$excluded" "$@"
