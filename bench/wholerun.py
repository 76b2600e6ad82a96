#!/usr/bin/env python3
"""Whole runs: the program over a generated directory of documents, timed beside `cat`.

Generates DOCS realistic pages (a head with a dozen meta tags, a style sheet and a script, a
long body of dense markup) in a temporary directory, warms the cache, then times, in turns,
`brindlemap -f -q` writing its page to a file and `cat` reading the same files to /dev/null. It
reports the median of each and their ratio. Then it measures the peak resident size of a run
over one 200 MB document without a title, and the peak resident size and time of runs over one
document whose title (and, with -m, whose meta description) is TITLE_MB megabytes long: such a
text is held once, so the peak stays near its size plus a few MB.

    python3 bench/wholerun.py [--docs 10000] [--runs 7] [--title-mb 1024]
                              [--bin build/release/brindlemap]
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORDS = ("the index of documents page with markup and a title section notes about links "
         "between pages site author written in plain HTML for readers archive news 2024 "
         "report summary update is to").split()


def words(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def head(rng, title=True):
    parts = ['<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n']
    if title:
        parts.append(f"<title>{words(rng, 5)}</title>\n")
    for name in ("viewport", "description", "keywords", "author", "date", "category",
                 "generator", "robots", "og:title", "og:description", "og:type", "twitter:card"):
        parts.append(f'<meta name="{name}" content="{words(rng, 6)}">\n')
    parts.append('<link rel="stylesheet" href="style.css">\n<style>\n')
    parts += [f".c{i} {{ margin: 0 auto; padding: 0.5em 1em; color: #333; }}\n" for i in range(10)]
    parts.append("</style>\n<script>\n")
    parts += [f"function f{i}(a, b) {{ if (a < b) {{ return b - a; }} return a + b; }}\n"
              for i in range(6)]
    parts.append(f"</script>\n</head>\n<body>\n<h1>{words(rng, 4)}</h1>\n")
    return "".join(parts)


def blocks(rng, count):
    """Body blocks of dense markup, about one '<' every 50 bytes."""
    out = []
    for _ in range(count):
        kind = rng.randrange(4)
        if kind == 0:
            out.append(f'<p>{words(rng, 21)} <a href="{rng.choice(WORDS)}.html">{words(rng, 3)}'
                       f'</a> {words(rng, 18)} <em>{words(rng, 2)}</em> {words(rng, 24)}.</p>\n')
        elif kind == 1:
            out.append(f'<ul>\n<li>{words(rng, 15)}</li>\n<li><a href="#s">{words(rng, 4)}</a> '
                       f'{words(rng, 12)}</li>\n<li>{words(rng, 18)}</li>\n</ul>\n')
        elif kind == 2:
            out.append(f'<div class="c{rng.randrange(10)}"><span>{words(rng, 15)}</span> '
                       f'{words(rng, 30)} <strong>{words(rng, 3)}</strong> {words(rng, 21)}'
                       f'</div>\n')
        else:
            out.append(f'<h2 id="s{rng.randrange(100)}">{words(rng, 7)}</h2>\n'
                       f'<p>{words(rng, 45)}</p>\n')
    return out


def make_docs(directory, count, rng):
    pool = blocks(rng, 2000)
    total = 0
    for i in range(count):
        size = rng.randrange(4 << 10, 48 << 10)
        parts = [head(rng)]
        length = len(parts[0])
        while length < size:
            block = rng.choice(pool)
            parts.append(block)
            length += len(block)
        parts.append("</body>\n</html>\n")
        data = "".join(parts).encode()
        with open(os.path.join(directory, f"doc{i:05d}.html"), "wb") as f:
            f.write(data)
        total += len(data)
    return total


def timed(args, cwd, stdout):
    start = time.perf_counter()
    subprocess.run(args, cwd=cwd, stdout=stdout, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def peak_rss_kb(args, cwd):
    """Peak resident size of a run in KB, and how it was measured."""
    gnu_time = shutil.which("time") or ("/usr/bin/time" if os.path.exists("/usr/bin/time") else None)
    if gnu_time:
        probe = subprocess.run([gnu_time, "-f", "%M", "true"], capture_output=True, text=True)
        if probe.returncode == 0 and probe.stderr.strip().isdigit():
            result = subprocess.run([gnu_time, "-f", "%M"] + args, cwd=cwd,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            return int(result.stderr.strip().splitlines()[-1]), "GNU time"
    # Without GNU time: sample the program's own high-water mark until it exits. (Python's
    # child usage would count the forked interpreter too.)
    proc = subprocess.Popen(args, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    peak = 0
    while proc.poll() is None:
        try:
            with open(f"/proc/{proc.pid}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        peak = max(peak, int(line.split()[1]))
        except OSError:
            pass
        time.sleep(0.001)
    return peak, "sampled VmHWM"


def long_texts(work, command, megabytes):
    """Peak resident size and time of runs over one document with a long title, and one with a
    long meta description shown with -m."""
    text = megabytes << 20
    chunk = b"x" * (1 << 20)
    for what, before, after, extra in (
            ("title", b"<html><head><title>", b"</title></head></html>\n", []),
            ("description (-m)", b'<html><head><meta name="description" content="', b'">\n', ["-m"])):
        directory = os.path.join(work, "long")
        os.mkdir(directory)
        with open(os.path.join(directory, "long.html"), "wb") as f:
            f.write(before)
            for _ in range(megabytes):
                f.write(chunk)
            f.write(after)
        timed(["cat", "long.html"], directory, subprocess.DEVNULL)
        start = time.perf_counter()
        rss, how = peak_rss_kb(command + extra, directory)
        seconds = time.perf_counter() - start
        print(f"one {megabytes} MB {what}: peak resident size {rss / 1024:.1f} MB "
              f"({rss * 1024 / text:.3f} times the text; {how}), {seconds:.2f} s")
        shutil.rmtree(directory)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--docs", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "release", "brindlemap"))
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--title-mb", type=int, default=1024,
                        help="size of the long title and description (0: not measured)")
    options = parser.parse_args()
    program = os.path.abspath(options.bin)
    if not os.access(program, os.X_OK):
        sys.exit(f"{program}: not built (cmake --workflow --preset build)")
    rng = random.Random(options.seed)
    work = tempfile.mkdtemp(prefix="brindlemap-wholerun-")
    try:
        docs = os.path.join(work, "docs")
        os.mkdir(docs)
        total = make_docs(docs, options.docs, rng)
        names = sorted(n for n in os.listdir(docs) if n.endswith(".html"))
        print(f"{len(names)} documents, {total / 1e6:.1f} MB in {docs}")
        ours_cmd = [program, "-f", "-q"]
        cat_cmd = ["cat"] + names
        with open(os.devnull, "wb") as null:
            timed(cat_cmd, docs, null)  # warm the cache
            timed(ours_cmd, docs, null)
            ours, cat = [], []
            for _ in range(options.runs):
                ours.append(timed(ours_cmd, docs, null))
                cat.append(timed(cat_cmd, docs, null))
        ratio = statistics.median(ours) / statistics.median(cat)
        print(f"brindlemap -f -q (page to a file):  median {statistics.median(ours) * 1e3:8.1f} ms"
              f"  ({total / statistics.median(ours) / 1e9:.2f} GB/s)")
        print(f"cat FILES > /dev/null:              median {statistics.median(cat) * 1e3:8.1f} ms"
              f"  ({total / statistics.median(cat) / 1e9:.2f} GB/s)")
        print(f"ratio {ratio:.2f} (target: at most 1.5)")

        big = os.path.join(work, "big")
        os.mkdir(big)
        with open(os.path.join(big, "big.html"), "wb") as f:
            body = "".join(blocks(rng, 4000)).encode()
            f.write(head(rng, title=False).encode())
            written = 0
            while written < 200 << 20:
                f.write(body)
                written += len(body)
            f.write(b"</body>\n</html>\n")
        size = os.path.getsize(os.path.join(big, "big.html"))
        timed(["cat", "big.html"], big, subprocess.DEVNULL)
        rss, how = peak_rss_kb(ours_cmd, big)
        print(f"peak resident size over one {size / 1e6:.0f} MB document without a title: "
              f"{rss / 1024:.1f} MB ({how})")
        shutil.rmtree(big)
        if options.title_mb > 0:
            long_texts(work, ours_cmd, options.title_mb)
        return 0 if ratio <= 1.5 else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
