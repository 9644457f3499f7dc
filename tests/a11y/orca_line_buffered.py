#!/usr/bin/python3
"""Runs Orca with the files it writes line-buffered, so that its debug file (the transcript of
what it says) can be read while it runs. Takes Orca's own arguments."""
import builtins
import runpy
import sys

opened = builtins.open


def line_buffered(file, mode="r", buffering=-1, *args, **kwargs):
    if buffering == -1 and "w" in mode and "b" not in mode:
        buffering = 1
    return opened(file, mode, buffering, *args, **kwargs)


builtins.open = line_buffered
sys.argv = ["/usr/bin/orca"] + sys.argv[1:]
runpy.run_path("/usr/bin/orca", run_name="__main__")
