#!/bin/sh
# Runs one test in a desktop session of its own, whatever session it is started from: a private
# home, runtime, cache and configuration directory, no display of the user's, and a D-Bus
# session bus that ends with the test (not with --no-bus). So the accessibility bus launcher a
# test starts takes no socket of the user's desktop, a window manager writes no settings of the
# user's, and the user's screen reader is never met.
#   private_session.sh [--no-bus] COMMAND...
set -eu
bus=/usr/bin/dbus-run-session
if [ "${1:-}" = --no-bus ]; then
    bus=
    shift
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/plotvane-session.XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/home" "$dir/runtime" "$dir/cache" "$dir/config"
chmod 700 "$dir/runtime"
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY AT_SPI_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS XDG_SESSION_TYPE SWAYSOCK
HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CACHE_HOME="$dir/cache" XDG_CONFIG_HOME="$dir/config" \
    ${bus:+$bus --} "$@"
