# IBM Z (Debian's s390x), big-endian, `char` unsigned.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(PLOTVANE_TRIPLE s390x-linux-gnu)
set(PLOTVANE_QEMU /usr/bin/qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
