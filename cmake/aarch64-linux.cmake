# 64-bit Arm (Debian's arm64), little-endian, `char` unsigned.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(PLOTVANE_TRIPLE aarch64-linux-gnu)
set(PLOTVANE_QEMU /usr/bin/qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
