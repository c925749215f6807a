#!/usr/bin/env bash
# scripts/package.sh: builds the Debian packages with dpkg-buildpackage in a
# copy of the source tree (the working tree gets no build products), checks
# them with lintian and installs them where nothing of the machine changes:
#   - the packages' control data and contents: qlcs-plugin (the plug-in and
#     its services under <libdir>/qlcs/), qlconv, libqlcs-engine1 (the
#     engine's shared library, its SONAME, shlibs and symbols files),
#     libqlcs-dev (headers, the engine's .so link, pkg-config and CMake files,
#     static libraries, example hosts), python3-qlcs (the Python package, on
#     the engine's shared library) and the automatic -dbgsym packages;
#   - lintian -EvIL +pedantic on every package: no error and no warning;
#   - unpacked with dpkg -x into a temporary directory, from where qlconv
#     converts a sample with the plug-in of that tree (the tree is
#     relocatable);
#   - as root where mount namespaces and overlayfs work: installed with
#     dpkg -i on a throw-away overlay of /usr, /etc and /var in a private
#     mount namespace (the dependencies checked against the machine's own
#     package database), qlconv used from PATH, the example hosts of
#     libqlcs-dev built through pkg-config and find_package and run, then
#     README's C example of the engine built with pkg-config qlcs-engine and
#     run with no plug-in named, and README's Python example run with the
#     installed python3-qlcs as the system's python3 finds it; then purged with nothing left under /usr; elsewhere `apt-get install
#     --simulate` of the files checks that their dependencies resolve.
# The package build (Release) runs the project's tests, as Debian builds do,
# unless DEB_BUILD_OPTIONS holds nocheck; --nocheck adds it. The test command
# runs it with the tests: it is that command's Release configuration. The
# build log is checked with blhc: every compile and link carries the
# hardening flags.
# Leaves the packages in DIR when given (--keep DIR).
# Prints what it checked; exits 1 at the first fault.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$(pwd)
keep=""
options=${DEB_BUILD_OPTIONS:-}
while [ $# -gt 0 ]; do
  case "$1" in
    --keep) keep=$(realpath "${2:?--keep needs a directory}"); shift 2 ;;
    --nocheck) options="nocheck $options"; shift ;;
    *) echo "package.sh: unknown argument '$1' (--keep DIR, --nocheck)" >&2; exit 2 ;;
  esac
done
sample=$source/samples/sjis.txt
expected=$(iconv -f SHIFT_JIS -t UTF-8 "$sample")
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
version=$(dpkg-parsechangelog -l debian/changelog -S Version)

fail() { echo "package: $*" >&2; exit 1; }

scratch=$(realpath "$(mktemp -d /tmp/qlcs-package-XXXXXX)")
trap 'rm -rf "$scratch"' EXIT

# The tree as it is now, tracked and new files alike, without build trees.
mkdir "$scratch/qlcs"
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$source" ls-files -z --cached --others --exclude-standard |
    (cd "$source" && xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' _) |
    tar -C "$source" --null -T - -cf - | tar -C "$scratch/qlcs" -xf -
else
  tar -C "$source" --exclude='./build*' --exclude='./install*' -cf - . | tar -C "$scratch/qlcs" -xf -
fi

build_log=$scratch/dpkg-buildpackage.log
(cd "$scratch/qlcs" &&
  QLCS_WERROR=1 DEB_BUILD_OPTIONS="parallel=${QLCS_JOBS:-$(nproc)} $options" dpkg-buildpackage -us -uc -b) >"$build_log" 2>&1 ||
  { tail -40 "$build_log" >&2; fail "dpkg-buildpackage -us -uc -b failed (the last lines above)"; }
if grep -q ' tests passed, 0 tests failed out of ' "$build_log"; then
  echo "package: dpkg-buildpackage ran the tests: $(grep -o '[0-9]*% tests passed, 0 tests failed out of [0-9]*' "$build_log" | tail -1)"
else
  case " $options " in
    *" nocheck "*) echo "package: dpkg-buildpackage without the tests (nocheck)" ;;
    *) fail "dpkg-buildpackage ran no tests (no ctest summary in its log)" ;;
  esac
fi
# blhc: the distribution's hardening flags on every compile and link line.
if ! blhc --all "$build_log" >"$scratch/blhc.log" 2>&1; then
  cat "$scratch/blhc.log" >&2
  fail "blhc: compile or link lines without the hardening flags (above)"
fi
echo "package: blhc --all: every compile and link line has the hardening flags"
debs=()
for package in qlcs-plugin qlconv libqlcs-dev libqlcs-engine1 qlcs-plugin-dbgsym qlconv-dbgsym \
  libqlcs-engine1-dbgsym; do
  deb=$scratch/${package}_${version}_${arch}.deb
  [ -f "$deb" ] || fail "dpkg-buildpackage made no $(basename "$deb")"
  debs+=("$deb")
done
python_deb=$scratch/python3-qlcs_${version}_all.deb
[ -f "$python_deb" ] || fail "dpkg-buildpackage made no $(basename "$python_deb")"
debs+=("$python_deb")
echo "package: built $(cd "$scratch" && echo ./*.deb | sed 's,\./,,g')"
plugin_deb=${debs[0]} qlconv_deb=${debs[1]} dev_deb=${debs[2]} engine_deb=${debs[3]}

contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's,^\./,/,' | grep -v '/$'; }
holds() { # deb file...
  local deb=$1 list; shift
  list=$(contents "$deb")
  for file; do
    printf '%s\n' "$list" | grep -qx "$file" || fail "not in $(basename "$deb"): $file"
  done
}
holds "$plugin_deb" "/usr/lib/$multiarch/qlcs/lib/libqlcs.so" "/usr/lib/$multiarch/qlcs/filters/qlutil.so" \
  /usr/share/doc/qlcs-plugin/copyright
holds "$qlconv_deb" /usr/bin/qlconv /usr/share/man/man1/qlconv.1.gz
holds "$dev_deb" /usr/include/qlcs/qlcs.h /usr/include/qlcs/host.hpp "/usr/lib/$multiarch/pkgconfig/qlcs.pc" \
  "/usr/lib/$multiarch/cmake/qlcs/qlcsConfig.cmake" /usr/share/doc/libqlcs-dev/examples/c_host.c \
  /usr/share/doc/libqlcs-dev/examples/cxx_host.cpp /usr/share/doc/libqlcs-dev/examples/CMakeLists.txt \
  /usr/include/qlcs/engine.h "/usr/lib/$multiarch/libqlcs_engine.so" "/usr/lib/$multiarch/pkgconfig/qlcs-engine.pc" \
  /usr/share/doc/libqlcs-dev/html/index.html /usr/share/doc/libqlcs-dev/html/engine_8h.html
holds "$engine_deb" "/usr/lib/$multiarch/libqlcs_engine.so.1" "/usr/lib/$multiarch/libqlcs_engine.so.1.0.0"
holds "$python_deb" /usr/lib/python3/dist-packages/qlcs/__init__.py /usr/lib/python3/dist-packages/qlcs/_engine.py \
  /usr/lib/python3/dist-packages/qlcs/_codec.py /usr/share/doc/python3-qlcs/copyright
if contents "$python_deb" | grep -Eq '__pycache__|\.pyc$|\.so'; then
  fail "python3-qlcs holds compiled files (dh_python3 compiles them at install)"
fi
# The shared library: its SONAME, and the shlibs and symbols files that make
# the packages linked against it depend on this one.
unpacked_engine=$scratch/engine
dpkg -x "$engine_deb" "$unpacked_engine"
soname=$(objdump -p "$unpacked_engine/usr/lib/$multiarch/libqlcs_engine.so.1.0.0" | awk '$1 == "SONAME" {print $2}')
[ "$soname" = libqlcs_engine.so.1 ] || fail "libqlcs_engine.so.1.0.0 has the SONAME '$soname'"
dpkg-deb --ctrl-tarfile "$engine_deb" | tar -t | grep -qx './symbols' || fail "libqlcs-engine1 has no symbols file"
dpkg-deb --ctrl-tarfile "$engine_deb" | tar -xO ./shlibs | grep -qx 'libqlcs_engine 1 libqlcs-engine1 (>= 1.0.0)' ||
  fail "libqlcs-engine1's shlibs file does not name libqlcs_engine 1 libqlcs-engine1 (>= 1.0.0)"
[ "$(dpkg-deb --ctrl-tarfile "$engine_deb" | tar -xO ./symbols | grep -c '@QLCS_ENGINE_1 ')" -gt 0 ] ||
  fail "libqlcs-engine1's symbols file names no QLCS_ENGINE_1 symbol"
# Each file in one package only; the runtime holds nothing a host builds with.
duplicated=$(for deb in "$plugin_deb" "$qlconv_deb" "$dev_deb" "$engine_deb" "$python_deb"; do contents "$deb"; done |
  grep -v '^/usr/share/doc/' | sort | uniq -d)
[ -z "$duplicated" ] || fail "in more than one package: $duplicated"
if contents "$plugin_deb" | grep -Eq '^/usr/(include|bin)/|\.(pc|cmake|a)$'; then
  fail "qlcs-plugin holds development files or programs"
fi
stray=$(for deb in "${debs[@]}"; do contents "$deb"; done | grep -Ev '^/usr/(bin|include|lib|share)/' || true)
[ -z "$stray" ] || fail "outside /usr/{bin,include,lib,share}: $stray"
if contents "$engine_deb" | grep -Eq '^/usr/(include|bin)/|\.(pc|cmake|a)$|\.so$'; then
  fail "libqlcs-engine1 holds development files or programs"
fi
for deb in "$plugin_deb" "$qlconv_deb" "$engine_deb"; do
  [ -n "$(contents "${deb%_"${version}"_*}-dbgsym_${version}_${arch}.deb")" ] ||
    fail "the -dbgsym package of $(basename "$deb") holds no debug file"
done
echo "package: every file in its one package, debug symbols in the -dbgsym packages"

# Control data: the runtime's dependencies come from dpkg-shlibdeps, the
# plug-in that qlconv and the -dev package need is named.
depends() { dpkg-deb -f "$1" Depends; }
depends "$plugin_deb" | grep -Eq '(^|, )libicu[0-9]+( |,|$)' ||
  fail "qlcs-plugin does not depend on the ICU runtime (Depends: $(depends "$plugin_deb"))"
for deb in "$qlconv_deb" "$dev_deb" "$engine_deb"; do
  depends "$deb" | grep -Fq "qlcs-plugin (= $version)" ||
    fail "$(basename "$deb") does not depend on qlcs-plugin (= $version) (Depends: $(depends "$deb"))"
done
depends "$dev_deb" | grep -Fq "libqlcs-engine1 (= $version)" ||
  fail "libqlcs-dev does not depend on libqlcs-engine1 (= $version) (Depends: $(depends "$dev_deb"))"
depends "$python_deb" | grep -Fq "libqlcs-engine1 (>= $version)" && depends "$python_deb" | grep -Eq '(^|, )python3(:any)?( |,|$)' ||
  fail "python3-qlcs does not depend on libqlcs-engine1 (>= $version) and python3 (Depends: $(depends "$python_deb"))"
for deb in "$plugin_deb" "$engine_deb"; do
  [ "$(dpkg-deb -f "$deb" Multi-Arch)" = same ] || fail "$(basename "$deb") is not Multi-Arch: same"
done
echo "package: Depends: qlcs-plugin: $(depends "$plugin_deb"); qlconv: $(depends "$qlconv_deb");" \
  "libqlcs-engine1: $(depends "$engine_deb"); python3-qlcs: $(depends "$python_deb")"

# lintian: nothing at the levels of error and warning, on every package.
lintian_log=$scratch/lintian.log
if ! lintian -EvIL +pedantic --fail-on error,warning "${debs[@]}" >"$lintian_log" 2>&1; then
  grep -v '^N:' "$lintian_log" >&2
  fail "lintian reports errors or warnings"
fi
tags=$(grep -Ec '^[EWIPX]: ' "$lintian_log" || true)
echo "package: lintian -EvIL +pedantic: no error, no warning ($tags other tags, overrides in debian/*.lintian-overrides)"

# Unpacked anywhere, qlconv finds the plug-in of its own tree.
for deb in "$plugin_deb" "$qlconv_deb"; do dpkg -x "$deb" "$scratch/unpacked"; done
root=$scratch/unpacked/usr
[ "$("$root/bin/qlconv" -f sjis -t utf8 "$sample")" = "$expected" ] ||
  fail "the unpacked qlconv converts samples/sjis.txt wrongly"
"$root/bin/qlconv" --describe | grep -qx "plug-in: $root/lib/$multiarch/qlcs/lib/libqlcs.so" ||
  fail "the unpacked qlconv does not load the plug-in of its own tree"
echo "package: unpacked with dpkg -x, qlconv converts samples/sjis.txt with the plug-in of its own tree"

# The install proper, in a private mount namespace over throw-away layers.
install_in_overlay() {
  local layers=$1
  mount -t tmpfs qlcs-package "$layers"
  for dir in usr etc var; do
    mkdir -p "$layers/$dir/upper" "$layers/$dir/work"
    mount -t overlay overlay \
      -o "lowerdir=/$dir,upperdir=$layers/$dir/upper,workdir=$layers/$dir/work" "/$dir"
  done
  dpkg -i "$plugin_deb" "$qlconv_deb" "$engine_deb" "$dev_deb" "$python_deb" >"$scratch/dpkg-i.log" 2>&1 ||
    { cat "$scratch/dpkg-i.log" >&2; echo "package: dpkg -i failed" >&2; return 1; }
  [ "$(qlconv -f sjis -t utf8 "$sample")" = "$expected" ] ||
    { echo "package: the installed qlconv converts samples/sjis.txt wrongly" >&2; return 1; }
  qlconv --describe | grep -qx "plug-in: /usr/lib/$multiarch/qlcs/lib/libqlcs.so" ||
    { echo "package: the installed qlconv does not load /usr/lib/$multiarch/qlcs/lib/libqlcs.so" >&2; return 1; }
  # The example hosts as shipped, built against the installed package alone.
  local examples=/usr/share/doc/libqlcs-dev/examples plugin cflags
  plugin=$(pkg-config --variable=plugin qlcs)
  [ "$plugin" = "/usr/lib/$multiarch/qlcs/lib/libqlcs.so" ] ||
    { echo "package: the installed qlcs.pc gives the plug-in as $plugin" >&2; return 1; }
  cflags=$(pkg-config --cflags qlcs)
  [ -z "$cflags" ] ||
    { echo "package: pkg-config --cflags qlcs gives '$cflags', not nothing for /usr/include" >&2; return 1; }
  mkdir "$scratch/hosts"
  # shellcheck disable=SC2046 # pkg-config's output is a list of words
  cc -Wall -Wextra -Werror "$examples/c_host.c" -o "$scratch/hosts/c_host" $(pkg-config --libs qlcs) &&
    "$scratch/hosts/c_host" "$plugin" >/dev/null ||
    { echo "package: the example C host, built with pkg-config, fails" >&2; return 1; }
  # shellcheck disable=SC2046
  c++ -Wall -Wextra -Werror "$examples/cxx_host.cpp" -o "$scratch/hosts/cxx_host" $(pkg-config --libs qlcs) &&
    "$scratch/hosts/cxx_host" "$plugin" ||
    { echo "package: the example C++ host, built with pkg-config, fails" >&2; return 1; }
  cmake -S "$examples" -B "$scratch/hosts/build" -G Ninja >"$scratch/hosts/configure.log" 2>&1 &&
    cmake --build "$scratch/hosts/build" >"$scratch/hosts/build.log" 2>&1 ||
    { cat "$scratch/hosts/configure.log" "$scratch/hosts/build.log" >&2
      echo "package: the example hosts do not build with find_package(qlcs)" >&2; return 1; }
  (cd "$scratch/hosts/build" && ctest --output-on-failure >"$scratch/hosts/ctest.log" 2>&1) ||
    { cat "$scratch/hosts/ctest.log" >&2; echo "package: the example hosts built with find_package(qlcs) fail" >&2; return 1; }
  grep -q "qlcs plug-in: /usr/lib/$multiarch/qlcs/lib/libqlcs.so," "$scratch/hosts/configure.log" ||
    { echo "package: find_package(qlcs) does not give the installed plug-in" >&2; return 1; }
  # README's C example of the engine, built against the installed packages
  # alone and run with no plug-in named: the engine finds the installed one.
  sed -n '/<!-- engine C example: begin -->/,/<!-- engine C example: end -->/p' "$readme" |
    sed '1,2d; $d' | sed '$d' >"$scratch/hosts/engine_example.c"
  # shellcheck disable=SC2046
  cc -std=c99 -Wall -Wextra -Werror $(pkg-config --cflags qlcs-engine) "$scratch/hosts/engine_example.c" \
    -o "$scratch/hosts/engine_example" $(pkg-config --libs qlcs-engine) ||
    { echo "package: README's C example of the engine does not build with pkg-config qlcs-engine" >&2; return 1; }
  [ "$(env -u QLCS_PLUGIN "$scratch/hosts/engine_example" <"$sample")" = "$expected" ] ||
    { echo "package: README's C example of the engine, installed, converts samples/sjis.txt wrongly" >&2; return 1; }
  # README's iconv(3) program, built against the installed packages alone
  # through <qlcs/iconv.h>: it converts by IANA names, steps over a byte that
  # does not convert and goes on.
  sed -n '/<!-- iconv example: begin -->/,/<!-- iconv example: end -->/p' "$readme" |
    sed '1,2d; $d' | sed '$d' >"$scratch/hosts/iconv_example.c"
  # shellcheck disable=SC2046
  cc -std=c99 -Wall -Wextra -Werror $(pkg-config --cflags qlcs-engine) "$scratch/hosts/iconv_example.c" \
    -o "$scratch/hosts/iconv_example" $(pkg-config --libs qlcs-engine) ||
    { echo "package: README's iconv(3) program does not build with pkg-config qlcs-engine" >&2; return 1; }
  [ "$(env -u QLCS_PLUGIN "$scratch/hosts/iconv_example" Shift_JIS UTF-8 <"$sample")" = "$expected" ] ||
    { echo "package: README's iconv(3) program, installed, converts samples/sjis.txt wrongly" >&2; return 1; }
  local skipped status
  skipped=$(printf 'a\201 b' | env -u QLCS_PLUGIN "$scratch/hosts/iconv_example" Shift_JIS UTF-8 2>"$scratch/hosts/iconv_example.err") &&
    status=0 || status=$?
  [ "$status" = 1 ] && [ "$skipped" = "a b" ] && grep -q '^byte offset 1: ' "$scratch/hosts/iconv_example.err" ||
    { echo "package: README's iconv(3) program, installed, does not step over a bad byte and go on (exit $status, '$skipped')" >&2; return 1; }
  # README's Python example, with the installed package as the system's
  # python3 finds it (nothing of the source tree on its path, no library
  # or plug-in named).
  local module
  module=$(cd / && env -u PYTHONPATH -u QLCS_ENGINE_LIBRARY -u QLCS_PLUGIN /usr/bin/python3 -c \
    'import qlcs; print(qlcs.__file__)')
  [ "$module" = /usr/lib/python3/dist-packages/qlcs/__init__.py ] ||
    { echo "package: python3 imports qlcs from $module, not the installed package" >&2; return 1; }
  printf '%s\n' "$expected" >"$scratch/hosts/expected.txt"
  env -u PYTHONPATH -u QLCS_ENGINE_LIBRARY -u QLCS_PLUGIN bash "$source/tests/python/readme_example.sh" \
    /usr/bin/python3 "$readme" "$sample" "$scratch/hosts/expected.txt" >/dev/null ||
    { echo "package: README's Python example, with the installed python3-qlcs, fails" >&2; return 1; }
  dpkg --purge python3-qlcs libqlcs-dev libqlcs-engine1 qlconv qlcs-plugin >"$scratch/dpkg-purge.log" 2>&1 ||
    { cat "$scratch/dpkg-purge.log" >&2; echo "package: dpkg --purge failed" >&2; return 1; }
  # Nothing of the packages is left, and nothing else went: no file of theirs
  # is there, and the layer over /usr holds no file, only the whiteouts
  # (character devices) that hide files of the machine's own install of the
  # packages, each one of theirs.
  local left="" file
  for file in $owned; do
    if { [ -e "$file" ] || [ -L "$file" ]; } && [ ! -d "$file" ]; then left+=" $file"; fi
  done
  left+=$(find "$layers/usr/upper" ! -type d ! -type c -print | sed "s,^$layers/usr/upper,/usr," | tr '\n' ' ' || true)
  [ -z "${left// /}" ] || { echo "package: dpkg --purge leaves behind:$left" >&2; return 1; }
  local removed
  removed=$(find "$layers/usr/upper" -type c -print | sed "s,^$layers/usr/upper,/usr," |
    grep -vxF -f <(printf '%s\n' $owned) || true)
  [ -z "$removed" ] || { echo "package: dpkg --purge removes files of no package of ours: $removed" >&2; return 1; }
}

if [ "$(id -u)" -eq 0 ] && mkdir "$scratch/layers" &&
   unshare -m --propagation private sh -c "mount -t tmpfs probe '$scratch/layers' &&
     mkdir '$scratch/layers/u' '$scratch/layers/w' &&
     mount -t overlay overlay -o lowerdir=/usr,upperdir='$scratch/layers/u',workdir='$scratch/layers/w' /usr" 2>/dev/null; then
  export -f install_in_overlay
  # What the packages hold, their directories included.
  owned=$(for deb in "$plugin_deb" "$qlconv_deb" "$dev_deb" "$engine_deb" "$python_deb"; do dpkg-deb -c "$deb"; done |
    awk '{print $6}' | sed 's,^\./,/,; s,/$,,' | grep -v '^$' | sort -u | tr '\n' ' ')
  readme=$source/README.md
  export plugin_deb qlconv_deb dev_deb engine_deb python_deb multiarch sample expected scratch owned readme source
  # shellcheck disable=SC2016 # expanded by the inner shell
  unshare -m --propagation private bash -euo pipefail -c 'install_in_overlay "$1"' _ "$scratch/layers" ||
    fail "the install with dpkg -i in a throw-away overlay failed"
  echo "package: installed with dpkg -i (throw-away overlay of /usr, /etc, /var): qlconv from PATH converts;" \
    "the example hosts build with pkg-config and find_package and run; README's C example of the engine" \
    "builds with pkg-config qlcs-engine and converts; README's Python example runs with python3-qlcs;" \
    "purged, nothing left"
else
  apt-get install --simulate "$plugin_deb" "$qlconv_deb" "$engine_deb" "$dev_deb" "$python_deb" >"$scratch/simulate.log" 2>&1 ||
    { cat "$scratch/simulate.log" >&2; fail "apt-get install --simulate of the packages failed"; }
  echo "package: no overlay install here (needs root and mount namespaces); apt-get install --simulate resolves the dependencies"
fi
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  cp "${debs[@]}" "$build_log" "$keep/"
  echo "package: the packages are in $keep"
fi
echo "package: ok"
