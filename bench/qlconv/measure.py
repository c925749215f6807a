#!/usr/bin/env python3
"""Runs one command with its output to /dev/null and prints its elapsed
seconds and peak resident set in KiB. The peak comes from /usr/bin/time,
whose small process forks the command (a Python fork would count Python's
own pages as the command's).

Usage: measure.py COMMAND [ARG...]"""
import os
import subprocess
import sys
import tempfile
import time

with tempfile.NamedTemporaryFile("r") as report, open(os.devnull, "wb") as null:
    start = time.perf_counter()
    status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", report.name] + sys.argv[1:], stdout=null)
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{sys.argv[1]} failed with status {status}")
    kilobytes = int(report.read().split()[-1])
print(f"{elapsed:.6f} {kilobytes}")
