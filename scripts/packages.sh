# Debian packages, by what needs them.
BUILD_PACKAGES="cmake make g++ pkg-config libpng-dev libfreetype-dev fonts-dejavu-core libx11-dev libxext-dev libwayland-dev libwayland-bin wayland-protocols libxkbcommon-dev libxkbcommon-x11-dev libx11-xcb-dev libxcb-xkb-dev"
# The 32-bit build: the libraries plotvane-snapshot and the glyph generator link, for i386, and
# glibc's symbols for valgrind at 32 bits. GoogleTest is compiled there from libgtest-dev's source.
I386_PACKAGES="libpng-dev:i386 zlib1g-dev:i386 libfreetype-dev:i386 libc6-dbg:i386"
TEST_PACKAGES="libgtest-dev acl libbenchmark-dev xvfb xdotool twm xfonts-base util-linux valgrind g++-mingw-w64-i686 binutils-mingw-w64-i686 lintian desktop-file-utils appstream librsvg2-bin icoutils dpkg-dev man-db file weston dbus-daemon at-spi2-core python3-pyatspi libglib2.0-bin procps sway openbox icewm xfwm4 wmctrl mutter kwin-wayland fvwm orca speech-dispatcher libdbus-1-dev libxtst-dev adwaita-icon-theme"
BENCH_PACKAGES="libbenchmark-dev libxdamage-dev gnuplot-nox libdeflate-dev zlib1g-dev"
# The builds for other architectures: Debian's cross compilers and qemu-user here, and the
# target's libraries unpacked beside each build (scripts/cross-sysroot), for arm64 and s390x.
CROSS_PACKAGES="g++-i686-linux-gnu g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user"
SYSROOT_PACKAGES="libpng16-16 libpng-dev zlib1g zlib1g-dev libfreetype6 libbrotli1"
SYSROOT_X11_PACKAGES="libx11-6 libx11-dev libxcb1 libxcb1-dev libxau6 libxdmcp6 libbsd0 libmd0 libxext6 libxext-dev libx11-xcb1 libx11-xcb-dev libxcb-xkb1 libxcb-xkb-dev libxkbcommon0 libxkbcommon-dev libxkbcommon-x11-0 libxkbcommon-x11-dev libxtst6 libxtst-dev libxi6 libxi-dev"
