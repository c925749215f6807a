# 64-bit IBM Z (big-endian): clang for s390x-linux-gnu; tests under
# qemu-s390x (cmake/debian-cross.cmake).
set(QLCS_CROSS_TRIPLET s390x-linux-gnu)
set(QLCS_CROSS_PROCESSOR s390x)
set(QLCS_CROSS_DEBIAN_ARCH s390x)
set(QLCS_CROSS_QEMU s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
