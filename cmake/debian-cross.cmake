# Shared part of the cross toolchain files (s390x-toolchain.cmake,
# arm64-toolchain.cmake). clang compiles for QLCS_CROSS_TRIPLET against
# Debian's cross-built runtimes of that architecture (libc6-dev-*-cross,
# libstdc++-12-dev-*-cross under /usr/<triplet> and /usr/lib/gcc-cross/) and
# links with its binutils (binutils-<triplet>). Debian's cross compilers
# themselves (g++-<triplet>) cannot be installed beside g++-multilib, which
# the 32-bit build needs. ICU and GoogleTest of the architecture come from
# its Debian packages, unpacked with its C and C++ runtimes into a root of
# their own (scripts/setup.sh makes it; QLCS_CROSS_ROOT in the environment
# names another). Programs run under qemu-user with that root as the prefix
# of every path they open, so that they find their loader, their libraries
# and glibc's iconv modules there.
#
# The architecture's libraries are not installed through multiarch: a
# foreign libc6 must have the very version of the native one, which the
# archive does not have for every architecture (security updates).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${QLCS_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${QLCS_CROSS_TRIPLET})
set(CMAKE_CXX_COMPILER_TARGET ${QLCS_CROSS_TRIPLET})
set(CMAKE_LIBRARY_ARCHITECTURE ${QLCS_CROSS_TRIPLET})

if(DEFINED ENV{QLCS_CROSS_ROOT})
  set(QLCS_CROSS_ROOT $ENV{QLCS_CROSS_ROOT})
else()
  set(QLCS_CROSS_ROOT /opt/qlcs-cross/${QLCS_CROSS_DEBIAN_ARCH})
endif()
set(QLCS_CROSS_LIBDIR ${QLCS_CROSS_ROOT}/usr/lib/${QLCS_CROSS_TRIPLET})
if(NOT EXISTS ${QLCS_CROSS_LIBDIR}/pkgconfig/icu-uc.pc)
  message(FATAL_ERROR "no ICU for ${QLCS_CROSS_DEBIAN_ARCH} in ${QLCS_CROSS_ROOT}: run scripts/setup.sh")
endif()

# The compilers' own runtimes first: what is linked against is what they
# were built with.
set(CMAKE_FIND_ROOT_PATH /usr/${QLCS_CROSS_TRIPLET} ${QLCS_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${QLCS_CROSS_LIBDIR}/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${QLCS_CROSS_ROOT})
# ICU's libraries name each other: the linker finds them here.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-Wl,-rpath-link,${QLCS_CROSS_LIBDIR}")
endforeach()

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${QLCS_CROSS_QEMU}-static -L ${QLCS_CROSS_ROOT})
