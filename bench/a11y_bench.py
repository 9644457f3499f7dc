#!/usr/bin/python3
"""The accessibility bridge's costs, under Xvfb on this script's own session bus (run it with
dbus-run-session): how soon after its first frame the program is on the desktop, the round trip
of one query, and the resident memory the bridge adds.

  a11y_bench.py PLOTVANE FIRST_FRAME_MS RUNS"""
import os
import statistics
import subprocess
import sys
import time

import pyatspi


def resident_kib(pid, field="VmRSS:"):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field):
                return int(line.split()[1])
    return -1


def rollup_kib(pid, field):
    """A field of /proc/PID/smaps_rollup: Pss: shares each page among the processes mapping it,
    so pages other processes map too count in part."""
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            if line.startswith(field):
                return int(line.split()[1])
    return -1


def memory_of(pid):
    return (resident_kib(pid), resident_kib(pid, "RssAnon:"), rollup_kib(pid, "Pss:"), rollup_kib(pid, "Pss_Anon:"))


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Plotvane":
            return app
    return None


def main(plotvane, first_frame_ms, runs):
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                    "--method", "org.a11y.Bus.GetAddress"], check=True, stdout=subprocess.DEVNULL)
    application()  # the registry is running before the first program
    appear = []
    for _ in range(runs):
        start = time.monotonic()
        program = subprocess.Popen([plotvane], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while application() is None and time.monotonic() - start < 5:
            pass
        appear.append((time.monotonic() - start) * 1000)
        program.kill()
        program.wait()
        while application() is not None:
            time.sleep(0.005)
    # Memory, in three pairs: the program with the bridge after a walk of queries, and without
    # it after the same second; the median of each figure.
    trips = []
    figures = {"with": [], "without": []}
    for _ in range(3):
        program = subprocess.Popen([plotvane], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        started = time.monotonic()
        while application() is None:
            time.sleep(0.005)
        item = application()[0][0][0]  # frame, menu bar, first item
        component = item.queryComponent()
        for _ in range(5):
            start = time.monotonic()
            for _ in range(200):
                component.getExtents(pyatspi.DESKTOP_COORDS)
            trips.append((time.monotonic() - start) / 200 * 1000)
        time.sleep(max(0.0, 1 - (time.monotonic() - started)))
        figures["with"].append(memory_of(program.pid))
        program.kill()
        program.wait()
        while application() is not None:
            time.sleep(0.005)
        quiet = subprocess.Popen([plotvane], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 env=dict(os.environ, W32_A11Y="0"))
        time.sleep(1)
        figures["without"].append(memory_of(quiet.pid))
        quiet.kill()
        quiet.wait()
    median = {side: [statistics.median(run[k] for run in runs) for k in range(4)] for side, runs in figures.items()}
    with_bridge, anonymous_with, pss_with, pss_anonymous_with = median["with"]
    without_bridge, anonymous_without, pss_without, pss_anonymous_without = median["without"]
    after_frame = statistics.median(appear) - first_frame_ms
    print(f"exec to the desktop: min {min(appear):.2f} ms, median {statistics.median(appear):.2f} ms; "
          f"after the first frame ({first_frame_ms:.2f} ms): {after_frame:.2f} ms   (target <= 20)"
          f" {'met' if after_frame <= 20 else 'MISSED'}")
    trip = statistics.median(trips)
    print(f"one GetExtents round trip: min {min(trips) * 1000:.0f} us, median {trip * 1000:.0f} us"
          f"   (target <= 500 us) {'met' if trip <= 0.5 else 'MISSED'}")
    added = with_bridge - without_bridge
    print(f"resident memory: {without_bridge} KiB without the bridge, {with_bridge} KiB with it after a walk: "
          f"{added:+.0f} KiB   (target <= 1024) {'met' if added <= 1024 else 'MISSED'}; of it anonymous "
          f"{anonymous_with - anonymous_without:+.0f} KiB, the rest the bridge's code pages; medians of 3 pairs")
    pss_added = pss_with - pss_without
    anonymous_added = pss_anonymous_with - pss_anonymous_without
    print(f"proportional memory (PSS): {pss_added:+.0f} KiB"
          f"   (target <= 512) {'met' if pss_added <= 512 else 'MISSED'}; anonymous {anonymous_added:+.0f} KiB"
          f"   (target <= 256) {'met' if anonymous_added <= 256 else 'MISSED'}")


if __name__ == "__main__":
    main(sys.argv[1], float(sys.argv[2]), int(sys.argv[3]))
