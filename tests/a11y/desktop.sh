#!/bin/sh
# A stand-in for the desktop the tests may be run from: its accessibility bus, listening where
# at-spi's launcher puts it for display :150, and a screen reader process named orca.
#   desktop.sh start DIR   starts both in DIR (its XDG_RUNTIME_DIR)
#   desktop.sh check DIR   whether both are still there, untouched; then ends them
set -eu
dir=$2
case $1 in
start)
    rm -rf "$dir"
    mkdir -p "$dir/at-spi"
    chmod 700 "$dir"
    dbus-daemon --session --address="unix:path=$dir/at-spi/bus_150" --fork --print-pid >"$dir/bus.pid" 2>/dev/null
    cp /bin/sleep "$dir/orca"
    setsid "$dir/orca" 100000 </dev/null >/dev/null 2>&1 &
    echo $! >"$dir/orca.pid"
    ;;
check)
    status=0
    if [ ! -S "$dir/at-spi/bus_150" ] ||
        ! gdbus call --address "unix:path=$dir/at-spi/bus_150" --dest org.freedesktop.DBus \
            --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.GetId >/dev/null 2>&1; then
        echo "the desktop's accessibility bus at $dir/at-spi/bus_150 is gone"
        status=1
    fi
    if ! kill -0 "$(cat "$dir/orca.pid")" 2>/dev/null; then
        echo "the desktop's screen reader was ended"
        status=1
    fi
    kill "$(cat "$dir/bus.pid")" "$(cat "$dir/orca.pid")" 2>/dev/null || true
    rm -rf "$dir"
    exit $status
    ;;
esac
