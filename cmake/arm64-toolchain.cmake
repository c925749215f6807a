# 64-bit Arm (little-endian): clang for aarch64-linux-gnu; tests under
# qemu-aarch64 (cmake/debian-cross.cmake).
set(QLCS_CROSS_TRIPLET aarch64-linux-gnu)
set(QLCS_CROSS_PROCESSOR aarch64)
set(QLCS_CROSS_DEBIAN_ARCH arm64)
set(QLCS_CROSS_QEMU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
