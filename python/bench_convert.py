#!/usr/bin/env python3
"""qlcs.convert beside Python's own bytes.decode(...).encode(...), on real
text, at 64 B, 4 KiB and 1 MiB per call.

    python3 python/bench_convert.py                 # text of Debian's manpages-ja
    python3 python/bench_convert.py --text FILE     # any UTF-8 text

Without --text, the Japanese manual pages of the Debian package manpages-ja
are fetched with `apt-get download` into a temporary directory and unpacked
there with `dpkg -x` (nothing is installed, nothing is kept). The text is
cut at character boundaries; every pair is first checked to give the same
bytes as Python, then timed (best of several rounds, each at least
--seconds long). Set QLCS_ENGINE_LIBRARY and QLCS_PLUGIN to use a build
tree, as the tests do.
"""

import argparse
import glob
import gzip
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qlcs  # noqa: E402

SIZES = [64, 4096, 1 << 20]
# (our source, our target, Python's codec for the Japanese side, direction)
PAIRS = [
    ("Shift_JIS", "UTF-8", "cp932", "decode"),
    ("UTF-8", "Shift_JIS", "cp932", "encode"),
    ("EUC-JP", "UTF-8", "euc_jp", "decode"),
    ("UTF-8", "EUC-JP", "euc_jp", "encode"),
]


def package_text(package):
    """The text of a Debian package's Japanese manual pages, roff requests left out."""
    with tempfile.TemporaryDirectory() as directory:
        subprocess.run(["apt-get", "download", package], cwd=directory, check=True, stdout=subprocess.DEVNULL)
        debs = glob.glob(os.path.join(directory, "*.deb"))
        if not debs:
            sys.exit("bench_convert: apt-get download %s gave no package" % package)
        tree = os.path.join(directory, "tree")
        subprocess.run(["dpkg", "-x", debs[0], tree], check=True)
        lines = []
        for path in sorted(glob.glob(os.path.join(tree, "usr/share/man/ja/**/*.gz"), recursive=True)):
            with gzip.open(path, "rb") as f:
                try:
                    page = f.read().decode("utf-8")
                except UnicodeDecodeError:
                    continue
            lines.extend(line for line in page.splitlines(keepends=True) if not line.startswith((".", "'")))
        return "".join(lines)


def common_text(text):
    """The lines of text that every pair converts, and converts as Python does
    (the few cells where the two differ on purpose are left out), and how
    many lines were left out for differing."""
    kept = []
    differing = 0
    for line in text.splitlines(keepends=True):
        try:
            encoded = {codec: line.encode(codec) for codec in ("cp932", "euc_jp")}
        except UnicodeEncodeError:
            continue
        utf8 = line.encode("utf-8")
        same = all(qlcs.convert(encoded[codec], source, target) == utf8 if direction == "decode"
                   else qlcs.convert(utf8, source, target) == encoded[codec]
                   for source, target, codec, direction in PAIRS)
        if same:
            kept.append(line)
        else:
            differing += 1
    return "".join(kept), differing


def prefix_of(text, codec, size):
    """The longest start of text (repeated as needed) whose encoding fits in size bytes."""
    while len(text.encode(codec)) < size:
        text += text
    low, high = 0, min(len(text), size)
    while low < high:
        middle = (low + high + 1) // 2
        if len(text[:middle].encode(codec)) <= size:
            low = middle
        else:
            high = middle - 1
    return text[:low]


def best_rate(function, data, seconds, rounds=3):
    """Bytes of input per second, the best of `rounds` rounds of at least `seconds` each."""
    best = 0.0
    for _ in range(rounds):
        calls = 0
        start = time.perf_counter()
        elapsed = 0.0
        while elapsed < seconds:
            for _ in range(max(1, 1024 // max(1, len(data) // 4096 + 1))):
                function(data)
                calls += 1
            elapsed = time.perf_counter() - start
        best = max(best, calls * len(data) / elapsed)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--text", help="a UTF-8 text file instead of the package's pages")
    parser.add_argument("--package", default="manpages-ja", help="the Debian package whose pages are the text")
    parser.add_argument("--seconds", type=float, default=0.3, help="least time of one round")
    args = parser.parse_args()

    if args.text:
        with open(args.text, encoding="utf-8") as f:
            text = f.read()
        origin = args.text
    else:
        text = package_text(args.package)
        origin = "Debian package %s (Japanese manual pages, roff requests left out)" % args.package
    text, differing = common_text(text)
    if not text:
        sys.exit("bench_convert: no text that both Shift_JIS and EUC-JP hold")

    print("qlcs %s, Python %s; text: %s, %d characters (%d lines left out where qlcs and Python differ)"
          % (qlcs.version(), sys.version.split()[0], origin, len(text), differing))
    print()
    print("| pair | size | qlcs.convert MB/s | Python MB/s | qlcs / Python |")
    print("|---|---:|---:|---:|---:|")
    for source, target, codec, direction in PAIRS:
        for size in SIZES:
            sample = prefix_of(text, codec if direction == "decode" else "utf-8", size)
            if direction == "decode":
                data = sample.encode(codec)
                python = lambda d, codec=codec: d.decode(codec).encode("utf-8")  # noqa: E731
            else:
                data = sample.encode("utf-8")
                python = lambda d, codec=codec: d.decode("utf-8").encode(codec)  # noqa: E731
            ours = lambda d, s=source, t=target: qlcs.convert(d, s, t)  # noqa: E731
            if ours(data) != python(data):
                print("| %s -> %s | %d | (differs from Python: not timed) | | |" % (source, target, len(data)))
                continue
            rate_ours = best_rate(ours, data, args.seconds)
            rate_python = best_rate(python, data, args.seconds)
            print("| %s -> %s | %d | %.1f | %.1f | %.2f |" % (source, target, len(data), rate_ours / 1e6,
                                                             rate_python / 1e6, rate_ours / rate_python))


if __name__ == "__main__":
    main()
