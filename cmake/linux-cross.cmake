# Cross-build for another Debian architecture with Debian's cross compilers (g++-TRIPLE); the
# target's libraries (libpng and the like) come unpacked into the build's `sysroot` directory by
# scripts/cross-sysroot, and the programs and tests run under qemu-user. Included by the
# per-architecture files, which set PLOTVANE_TRIPLE and PLOTVANE_QEMU first.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${PLOTVANE_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${PLOTVANE_TRIPLE}-g++)
# The cross compiler's own C library, then the target's packages unpacked beside the build.
set(PLOTVANE_SYSROOT ${CMAKE_BINARY_DIR}/sysroot)
set(CMAKE_FIND_ROOT_PATH /usr/${PLOTVANE_TRIPLE} ${PLOTVANE_SYSROOT})
set(target_libraries ${PLOTVANE_SYSROOT}/usr/lib/${PLOTVANE_TRIPLE}:${PLOTVANE_SYSROOT}/lib/${PLOTVANE_TRIPLE})
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${target_libraries}")
set(CMAKE_LIBRARY_ARCHITECTURE ${PLOTVANE_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu /usr/include/x86_64-linux-gnu)
# pkg-config answers for the target: its libraries, and the data every architecture shares.
set(ENV{PKG_CONFIG_LIBDIR} ${PLOTVANE_SYSROOT}/usr/lib/${PLOTVANE_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${PLOTVANE_SYSROOT})
set(CMAKE_CROSSCOMPILING_EMULATOR ${PLOTVANE_QEMU};-L;/usr/${PLOTVANE_TRIPLE};-E;LD_LIBRARY_PATH=${target_libraries})
