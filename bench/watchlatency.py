#!/usr/bin/env python3
"""The delay of --watch: from the close of a changed document to its folder's listing in place.

    python3 bench/watchlatency.py TREE [--edits 40] [--layout classic|modern] [--bin PROGRAM]

TREE is a tree of documents in folders (bench/ratios.py --only rerun --scratch DIR leaves one of
100,000 in DIR/tree100000; its documents are hard links to DIR/pool, which the edits change too).
The program runs once, then with --watch; each edit rewrites one document of a random folder
with a new title, and the time until that folder's page holds the title is taken (the page is
read every 0.2 ms). Prints the median, p95 and the largest delay, and the processor time the
watch took for each edit's pass (its user and system time from the edit until it is idle again,
in the kernel's ticks: on a shared machine the delays depend on the load, this much less).
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def ticks(pid):
    """The processor time the process has used, user and system, in clock ticks."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def idle(pid, quiet=0.3, limit=120):
    """Waits until the process has used no processor time for QUIET seconds."""
    end = time.monotonic() + limit
    last, since = ticks(pid), time.monotonic()
    while time.monotonic() < end:
        time.sleep(0.05)
        now = ticks(pid)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return
    sys.exit("the watch never went idle")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("tree")
    parser.add_argument("--edits", type=int, default=40)
    parser.add_argument("--layout", default="classic", choices=("classic", "modern"))
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "release", "brindlemap"))
    parser.add_argument("--seed", type=int, default=1)
    opts = parser.parse_args()
    rng = random.Random(opts.seed)
    args = [opts.bin, "-r", "-f", "-q", f"--layout={opts.layout}"]
    subprocess.run(args, cwd=opts.tree, check=True)
    # Folders of documents only: a modern run's search-index folder holds none.
    folders = sorted(d for d in os.listdir(opts.tree)
                     if os.path.isdir(os.path.join(opts.tree, d)) and not d.startswith(".")
                     and any(n.endswith(".html") and n != "index.html"
                             for n in os.listdir(os.path.join(opts.tree, d))))
    watch = subprocess.Popen(args + ["--watch"], cwd=opts.tree)
    try:
        idle(watch.pid)
        delays = []
        cpu = []  # processor time of each edit's pass, in seconds
        for k in range(opts.edits):
            before = ticks(watch.pid)
            folder = os.path.join(opts.tree, rng.choice(folders))
            name = rng.choice(sorted(n for n in os.listdir(folder)
                                     if n.endswith(".html") and n != "index.html"))
            title = f"Edited {k} {rng.randrange(1 << 30)}"
            page = os.path.join(folder, "index.html")
            with open(os.path.join(folder, name), "w") as f:
                f.write(f"<html><head><title>{title}</title></head><body><p>{k}</p></body>"
                        "</html>\n")
            closed = time.perf_counter()
            want = title.encode()
            while True:
                with open(page, "rb") as f:
                    if want in f.read():
                        break
                if time.perf_counter() - closed > 30:
                    sys.exit(f"{page}: the edit never showed")
                time.sleep(0.0002)
            delays.append(time.perf_counter() - closed)
            idle(watch.pid, quiet=0.1)
            cpu.append((ticks(watch.pid) - before) / os.sysconf("SC_CLK_TCK"))
        delays.sort()
        p95 = delays[min(len(delays) - 1, int(round(0.95 * len(delays))) - 1)]
        print(f"{opts.layout} tree {opts.tree}: {len(delays)} edits, close to listing in place: "
              f"median {statistics.median(delays) * 1e3:.1f} ms, p95 {p95 * 1e3:.1f} ms, "
              f"max {delays[-1] * 1e3:.1f} ms; processor time per pass: median "
              f"{statistics.median(cpu) * 1e3:.0f} ms, mean {statistics.mean(cpu) * 1e3:.1f} ms, "
              f"load average {os.getloadavg()[0]:.1f}")
    finally:
        watch.terminate()
        watch.wait(60)


if __name__ == "__main__":
    main()
