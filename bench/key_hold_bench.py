#!/usr/bin/python3
"""How long keys wait for a screen reader that never answers (its keystroke listener hung), under
Xvfb on this script's own session bus (run it with dbus-run-session): twelve letters typed, then
F10 and Enter, from the last key sent to Draw function's WM_COMMAND. Each key waits at most a
quarter of a second from its arrival, all of them together; one after another they would wait
3.5 s.

  key_hold_bench.py PLOTVANE KEY_REGISTRY RUNS"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def wait_for(path, text, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        with open(path, errors="replace") as f:
            if text in f.read():
                return True
        time.sleep(0.005)
    return False


def measure(plotvane, key_registry, runs, work, started):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24"],
                            pass_fds=[write_end], stderr=subprocess.DEVNULL)
    started.append(xvfb)
    os.close(write_end)
    display = ":" + os.read(read_end, 16).decode().strip()
    os.close(read_end)
    env = dict(os.environ, DISPLAY=display, W32_HOST="x11", W32_TRACE="1")
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                    "--method", "org.a11y.Bus.GetAddress"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    registry_log = os.path.join(work, "registry.log")
    registry = subprocess.Popen(["/usr/bin/python3", key_registry, "never"], stdout=open(registry_log, "w"),
                                stderr=subprocess.DEVNULL)
    started.append(registry)
    if not wait_for(registry_log, "owned", 5):
        print("the registry did not start")
        return 1
    waits = []
    for run in range(runs):
        trace = os.path.join(work, f"trace-{run}.log")
        program = subprocess.Popen([plotvane], env=env, stdout=open(trace, "w"), stderr=subprocess.DEVNULL)
        asked = sum(1 for line in open(registry_log) if line.strip() == "listeners")
        deadline = time.monotonic() + 10
        while sum(1 for line in open(registry_log) if line.strip() == "listeners") <= asked and time.monotonic() < deadline:
            time.sleep(0.01)
        subprocess.run(["xdotool", "mousemove", "--sync", "30", "60"], env=env, check=True)
        time.sleep(0.3)
        subprocess.run(["xdotool", "type", "--delay", "5", "abcdefghijkl"], env=env, check=True)
        subprocess.run(["xdotool", "key", "F10", "Return"], env=env, check=True)
        sent = time.monotonic()
        if wait_for(trace, " WM_COMMAND wParam=0x1 ", 10):
            waits.append((time.monotonic() - sent) * 1000)
        program.terminate()
        program.wait()
    if not waits:
        print("Draw function never ran")
        return 1
    print(f"last key to Draw function, a hung screen reader: median {statistics.median(waits):.0f} ms, "
          f"max {max(waits):.0f} ms over {len(waits)} runs (one after another: 3500 ms)")
    return 0


def main(argv):
    plotvane, key_registry, runs = argv[1], argv[2], int(argv[3])
    work = tempfile.mkdtemp(prefix="plotvane-keyhold-")
    started = []
    try:
        return measure(plotvane, key_registry, runs, work, started)
    finally:
        # The servers it started and its files go with it, whatever happened.
        for process in reversed(started):
            process.terminate()
            process.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
