#!/usr/bin/env python3
"""Whole runs as ratios to the floor: brindlemap beside a program that only lists and reads.

The floor is build/release/brindlemap_baseline (bench/baseline.cpp): it lists the directory,
sorts the names and opens, checks, reads and scans every document, on one thread and on N.
Each figure below is the median of paired, interleaved runs; a ratio is the median over the
rounds of (run / floor run of the same round).

    python3 bench/ratios.py [--quick] [--only table|ratios|alloc|sort|many|tree|formats]
                            [--runs 7] [--jobs 8] [--small 10000,100000] [--big 1000]
                            [--scratch DIR] [--before BIN]

table    (the default) every row of the speed targets in one run, each as a ratio, warm and
         cold: a tree run against the same documents in one directory and against the
         tree-walking floor (`brindlemap_baseline -r`), the default -j and -j 1 against the
         floor on N and 1 threads, --format=json and sitemap against html, 1,000,000 tiny
         documents, heap allocations per document and the scanner's throughput (from
         brindlemap_bench), and with --before an earlier build, its modern tree run (with the
         search index it wrote) against this one's; the other modes give more detail on one part.

ratios   directories of small pages (about 4 KB: a head with a title and a dozen meta tags, a
         body of dense markup) and one of 1 MB pages; warm, and cold (every file's pages
         evicted with posix_fadvise(POSIX_FADV_DONTNEED) before each run); `-f -q` to a file,
         `-q -` to a pipe, `-f -q -o OTHER/page.html`.
alloc    heap allocations (bench/alloccount.cpp preloaded) and peak resident size per document:
         the difference between runs over N and 2N documents, so the fixed cost cancels.
sort     `-f -q --sort=KEY` for file, title, date and author against `-f -q`: time and peak.
many     300,000 small documents (hard links to the pool's pages), `-f -q` on 1 and N threads.
tree     `-r` over DOCS documents in DOCS/100 directories (when --help offers --recursive),
         beside the same documents in one directory and the tree-walking floor (which also
         writes and syncs a small file in every directory).
formats  `--format=json|atom|sitemap --base-url=...` over DOCS documents (when --help offers
         --format), and the three outputs `--format=html,atom,sitemap` of one run, each as a
         ratio to the page alone.
brindlemap gets `-j N` only when its --help offers --jobs. Generated documents go to a scratch
directory, removed at the end unless --scratch names one (then kept and reused).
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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wholerun import blocks, head  # noqa: E402  (the same realistic pages)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "release")
MEASURE = os.path.join(BUILD, "brindlemap_measure")
SCRATCH = None  # set by main


# ---- documents ----------------------------------------------------------------------------

def write_pool(directory, count, rng):
    """COUNT small pages of about 4 KB named doc000000.html..., unless already there."""
    marker = os.path.join(directory, ".complete")
    if os.path.exists(marker):
        return
    os.makedirs(directory, exist_ok=True)
    pool = blocks(rng, 2000)
    for i in range(count):
        size = rng.randrange(3 << 10, 5 << 10)
        parts = [head(rng)]
        length = len(parts[0])
        while length < size:
            parts.append(rng.choice(pool))
            length += len(parts[-1])
        parts.append("</body>\n</html>\n")
        with open(os.path.join(directory, f"doc{i:06d}.html"), "w") as f:
            f.write("".join(parts))
    open(marker, "w").close()


def write_big(directory, count, rng):
    """COUNT pages of 1 MB, each its own head over one of a few bodies."""
    marker = os.path.join(directory, ".complete")
    if os.path.exists(marker):
        return
    os.makedirs(directory, exist_ok=True)
    pool = blocks(rng, 4000)
    bodies = []
    for _ in range(4):
        parts, length = [], 0
        while length < (1 << 20) - 2048:
            parts.append(rng.choice(pool))
            length += len(parts[-1])
        bodies.append("".join(parts))
    for i in range(count):
        with open(os.path.join(directory, f"big{i:05d}.html"), "w") as f:
            f.write(head(rng) + bodies[i % len(bodies)] + "</body>\n</html>\n")
    open(marker, "w").close()


def link_subset(pool, directory, count, per_dir=None):
    """Hard links to the first COUNT pages of POOL, flat or PER_DIR to a subdirectory."""
    marker = os.path.join(directory, ".complete")
    if os.path.exists(marker):
        return
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    for i in range(count):
        name = f"doc{i:06d}.html"
        where = directory if per_dir is None else os.path.join(directory, f"d{i // per_dir:04d}")
        if per_dir is not None and i % per_dir == 0:
            os.mkdir(where)
        os.link(os.path.join(pool, name), os.path.join(where, name))
    open(marker, "w").close()


def evict(directory):
    """Drops the cached pages of every file and directory below DIRECTORY.

    Only clean pages can be dropped, so brindlemap_measure --evict first writes each file back:
    fresh documents and the pages of the last run would otherwise stay in memory."""
    subprocess.run([MEASURE, "--evict", directory], check=True)


def write_tiny(directory, count, rng):
    """COUNT tiny pages of a few hundred bytes (a title, a description, a line of text)."""
    marker = os.path.join(directory, ".complete")
    if os.path.exists(marker):
        return
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    words = ["alpha", "brindle", "cobalt", "delta", "ember", "fjord", "garnet", "harbor",
             "indigo", "juniper", "kestrel", "lumen", "meadow", "nickel", "onyx", "pepper"]
    for i in range(count):
        title = " ".join(rng.choice(words) for _ in range(rng.randrange(2, 6)))
        text = " ".join(rng.choice(words) for _ in range(rng.randrange(8, 30)))
        with open(os.path.join(directory, f"t{i:07d}.html"), "w") as f:
            f.write(f"<html><head><title>{title} {i}</title>\n"
                    f'<meta name="description" content="{text[:60]}">\n'
                    f"</head><body><p>{text}</p></body></html>\n")
    open(marker, "w").close()


# ---- runs ---------------------------------------------------------------------------------

def run(argv, cwd, pipe=False, env=None):
    """Wall seconds and peak resident KB of one run; the output read from a pipe if PIPE.

    brindlemap_measure starts the command and times it: a child forked from this interpreter
    would carry the interpreter's size into its peak."""
    report = os.path.join(SCRATCH, "measure.txt")
    proc = subprocess.Popen([MEASURE, report] + argv, cwd=cwd, env=env,
                            stderr=subprocess.DEVNULL,
                            stdout=subprocess.PIPE if pipe else subprocess.DEVNULL)
    if pipe:
        while proc.stdout.read1(1 << 16):
            pass
        proc.stdout.close()
    with open(report) if proc.wait() == 0 else open(os.devnull) as f:
        fields = f.read().split()
    if len(fields) != 3 or fields[2] != "0":
        sys.exit(f"{' '.join(argv)} in {cwd}: failed ({' '.join(fields) or proc.returncode})")
    return float(fields[0]), int(fields[1])


def rounds(commands, cwd, runs, cold):
    """{label: [(seconds, kb)...]} over RUNS rounds, each round in a rotated order.

    A command is (argv, pipe) run in CWD, or (argv, pipe, directory) run in its own."""
    labels = list(commands)
    where = {label: commands[label][2] if len(commands[label]) > 2 else cwd for label in labels}
    if not cold:
        for label in labels:  # warm the cache and the page's first write
            run(commands[label][0], where[label], commands[label][1])
    results = {label: [] for label in labels}
    for r in range(runs):
        for label in labels[r % len(labels):] + labels[:r % len(labels)]:
            if cold:
                evict(where[label])
            results[label].append(run(commands[label][0], where[label], commands[label][1]))
    return results


def paired_ratio(results, label, floor):
    return statistics.median(a[0] / b[0] for a, b in zip(results[label], results[floor]))


def ms(results, label):
    return statistics.median(t for t, _ in results[label]) * 1e3


def mb(results, label):
    return max(kb for _, kb in results[label]) / 1024


# ---- modes --------------------------------------------------------------------------------

def ratios(opts, bm, jobs_flag, cases):
    n = opts.jobs
    print(f"\n== ratios: median of {opts.runs} paired rounds; floor = brindlemap_baseline "
          f"(list, sort, open, fstat, read 64 KiB blocks, memchr '<') on 1 and {n} threads")
    print("brindlemap " + (f"run with -j 1 and -j {n}" if jobs_flag else
                           "has no --jobs: its one-thread run is compared to both floors"))
    print(f"{'case':<14}{'cache':<6}{'command':<32}{'ms':>9}{'/base-1':>9}{'/base-' + str(n):>9}"
          f"{'peak MB':>9}")
    for name, directory in cases:
        other = os.path.join(opts.scratch, "other")
        os.makedirs(other, exist_ok=True)
        commands = {"base -j 1": ([opts.baseline, "-j", "1", "."], False),
                    f"base -j {n}": ([opts.baseline, "-j", str(n), "."], False)}
        variants = [("-f -q", ["-f", "-q"], False), ("-q - (pipe)", ["-q", "-"], True),
                    ("-f -q -o OTHER/page.html",
                     ["-f", "-q", "-o", os.path.join(other, "page.html")], False)]
        threads = [1, n] if jobs_flag else [None]
        for label, args, pipe in variants:
            for j in threads:
                extra = [] if j is None else ["-j", str(j)]
                commands[(f"-j {j} " if j else "") + label] = ([bm] + extra + args, pipe)
        for cold in (False, True):
            res = rounds(commands, directory, opts.runs, cold)
            for label in commands:
                floor_n = f"base -j {n}"
                print(f"{name:<14}{'cold' if cold else 'warm':<6}{label:<32}{ms(res, label):9.1f}"
                      f"{paired_ratio(res, label, 'base -j 1'):9.2f}"
                      f"{paired_ratio(res, label, floor_n):9.2f}{mb(res, label):9.1f}")
            for j in threads:
                prefix = f"-j {j} " if j else ""
                print(f"{'':<20}{prefix}-o to a file / -q - to a pipe: "
                      f"{paired_ratio(res, prefix + variants[2][0], prefix + variants[1][0]):.2f}")
            sys.stdout.flush()


def alloc(opts, bm, pool):
    n = opts.alloc_docs
    library = os.path.join(BUILD, "libbrindlemap_alloccount.so")
    if not os.path.exists(library):
        print(f"\n== alloc: skipped, {library} not built")
        return None
    print(f"\n== alloc: plain run `brindlemap -f -q` over N={n} and 2N documents; per document ="
          " (2N figure - N figure) / N")
    counts, peaks = {}, {}
    for count in (n, 2 * n):
        directory = os.path.join(opts.scratch, f"alloc{count}")
        link_subset(pool, directory, count)
        out = os.path.join(opts.scratch, "alloccount.txt")
        env = dict(os.environ, LD_PRELOAD=library, BRINDLEMAP_ALLOCCOUNT=out)
        run([bm, "-f", "-q"], directory)
        # Directly, not through brindlemap_measure, which would count (and report) itself.
        subprocess.run([bm, "-f", "-q"], cwd=directory, env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out) as f:
            fields = f.read().split()
        counts[count] = dict(zip(fields[::2], map(int, fields[1::2])))
        peaks[count] = statistics.median(run([bm, "-f", "-q"], directory)[1] for _ in range(5))
        print(f"{count:>8} documents: {counts[count]['total']:>9} allocations "
              f"({' '.join(f'{k} {v}' for k, v in counts[count].items() if k != 'total')}), "
              f"peak {peaks[count] / 1024:.1f} MB")
    per_alloc = (counts[2 * n]["total"] - counts[n]["total"]) / n
    per_byte = (peaks[2 * n] - peaks[n]) * 1024 / n
    texts = text_bytes(os.path.join(opts.scratch, f"alloc{2 * n}"), n, 2 * n)
    print(f"per document: {per_alloc:.1f} heap allocations, {per_byte:.0f} bytes of peak "
          f"resident size, of which the entry's texts are {texts:.0f} bytes "
          f"(name, title, description, category, author, date); beyond them {per_byte - texts:.0f}")
    return per_alloc, per_byte - texts


def text_bytes(directory, first, last):
    """Mean bytes of the texts an entry keeps for the documents FIRST..LAST-1."""
    import re
    total = 0
    for i in range(first, last):
        name = f"doc{i:06d}.html"
        with open(os.path.join(directory, name), "rb") as f:
            top = f.read(4096)
        total += len(name) + len(re.search(rb"<title>(.*?)</title>", top).group(1))
        for key in (b"description", b"category", b"author", b"date"):
            total += len(re.search(rb'<meta name="' + key + rb'" content="(.*?)"', top).group(1))
    return total / (last - first)


def sorting(opts, bm, jobs_flag, count):
    """What ordering the built-in page costs: each --sort key against the listing's order."""
    directory = os.path.join(opts.scratch, f"small{count}")
    print(f"\n== sort: `brindlemap -f -q --sort=KEY` over {count} documents, warm, against "
          "`-f -q` (the listing's order); time as the median of paired ratios, peak as the ratio "
          "of the largest peaks")
    jobs = ["-j", str(opts.jobs)] if jobs_flag else []
    commands = {"-f -q": ([bm] + jobs + ["-f", "-q"], False)}
    for key in ("file", "title", "date", "author"):
        commands[f"--sort={key}"] = ([bm] + jobs + ["-f", "-q", f"--sort={key}"], False)
    res = rounds(commands, directory, opts.runs, False)
    for label in commands:
        print(f"{label:<16}{ms(res, label):9.1f} ms  time x{paired_ratio(res, label, '-f -q'):.3f}"
              f"  peak {mb(res, label):6.1f} MB  x{mb(res, label) / mb(res, '-f -q'):.3f}")


def many(opts, bm, pool, jobs_flag):
    """A directory of MANY small documents (hard links to the pool's pages, cycled)."""
    docs = opts.many_docs
    directory = os.path.join(opts.scratch, f"many{docs}")
    marker = os.path.join(directory, ".complete")
    if not os.path.exists(marker):
        shutil.rmtree(directory, ignore_errors=True)
        os.makedirs(directory)
        names = sorted(n for n in os.listdir(pool) if n.endswith(".html"))
        for i in range(docs):
            os.link(os.path.join(pool, names[i % len(names)]),
                    os.path.join(directory, f"m{i:07d}.html"))
        open(marker, "w").close()
    n = opts.jobs
    print(f"\n== many: {docs} small documents, warm, -f -q")
    commands = {f"base -j {n}": ([opts.baseline, "-j", str(n), "."], False)}
    for j in ([1, n] if jobs_flag else [None]):
        commands[f"-j {j} -f -q" if j else "-f -q"] = (
            [bm] + (["-j", str(j)] if j else []) + ["-f", "-q"], False)
    res = rounds(commands, directory, opts.runs, False)
    for label in commands:
        print(f"{label:<16}{ms(res, label):9.1f} ms  /base-{n} "
              f"{paired_ratio(res, label, f'base -j {n}'):.2f}  peak {mb(res, label):6.1f} MB")


def tree(opts, bm, pool, helptext):
    docs = opts.tree_docs
    print(f"\n== tree: `brindlemap -r -f -q` over {docs} documents in {docs // 100} directories")
    if "--recursive" not in helptext:
        print("skipped: this brindlemap's --help does not offer --recursive")
        return
    directory = os.path.join(opts.scratch, f"tree{docs}")
    link_subset(pool, directory, docs, per_dir=100)
    flat = os.path.join(opts.scratch, f"small{docs}")
    link_subset(pool, flat, docs)
    n = opts.jobs
    commands = {"-r -f -q": ([bm, "-r", "-f", "-q"], False),
                "-f -q (one directory)": ([bm, "-f", "-q"], False, flat),
                "base -r -j 1": ([opts.baseline, "-r", "-j", "1", "."], False),
                f"base -r -j {n}": ([opts.baseline, "-r", "-j", str(n), "."], False)}
    for cold in (False, True):
        res = rounds(commands, directory, opts.runs, cold)
        for label in commands:
            print(f"{'cold' if cold else 'warm'} {label:<24}{ms(res, label):9.1f} ms"
                  f"  /base-r-{n} {paired_ratio(res, label, f'base -r -j {n}'):6.2f}"
                  f"  peak {mb(res, label):7.1f} MB")
        print(f"{'cold' if cold else 'warm'} tree / one directory: "
              f"{paired_ratio(res, '-r -f -q', '-f -q (one directory)'):.2f}")
        sys.stdout.flush()


def scanner_rates(opts):
    """(realistic GB/s, (worst GB/s, its name)) from brindlemap_bench, or None if not built."""
    bench = os.path.join(os.path.dirname(opts.baseline), "brindlemap_bench")
    if not os.access(bench, os.X_OK):
        return None
    import json
    out = subprocess.run([bench, "--benchmark_filter=BM_RealisticPages|BM_Input",
                          "--benchmark_format=json"], capture_output=True, text=True,
                         check=True).stdout
    rates = {b["name"]: b["bytes_per_second"] / 1e9 for b in json.loads(out)["benchmarks"]
             if "bytes_per_second" in b}
    inputs = {k: v for k, v in rates.items() if k.startswith("BM_Input")}
    realistic = rates.get("BM_RealisticPages/real_time", rates.get("BM_RealisticPages"))
    worst = min(inputs.items(), key=lambda kv: kv[1]) if inputs else (None, None)
    return realistic, (worst[1], worst[0])


def table(opts, bm, pool, rng, helptext, jobs_flag):
    """Every row of the speed targets as a ratio in one run, warm and cold."""
    n = opts.jobs
    big, little = max(opts.table_small), min(opts.table_small)
    flat = os.path.join(opts.scratch, f"small{big}")
    link_subset(pool, flat, big)
    flat10 = os.path.join(opts.scratch, f"small{little}")
    link_subset(pool, flat10, little)
    treedir = os.path.join(opts.scratch, f"tree{big}")
    link_subset(pool, treedir, big, per_dir=100)
    tiny = os.path.join(opts.scratch, f"tiny{opts.tiny_docs}")
    start = time.perf_counter()
    write_tiny(tiny, opts.tiny_docs, rng)
    print(f"{opts.tiny_docs} tiny documents in {time.perf_counter() - start:.1f} s")
    base1 = ([opts.baseline, "-j", "1", "."], False)
    basen = ([opts.baseline, "-j", str(n), "."], False)
    j1 = ["-j", "1"] if jobs_flag else []
    url = "--base-url=https://example.org/"
    groups = {
        "flat": (flat, {"base -j 1": base1, f"base -j {n}": basen,
                        "-f -q": ([bm, "-f", "-q"], False),
                        "-j 1 -f -q": ([bm] + j1 + ["-f", "-q"], False),
                        "json": ([bm, "--format=json", url, "-f", "-q"], False),
                        "sitemap": ([bm, "--format=sitemap", url, "-f", "-q"], False)}),
        "small": (flat10, {f"base -j {n}": basen, "-f -q": ([bm, "-f", "-q"], False)}),
        "tree": (treedir, {"-r -f -q": ([bm, "-r", "-f", "-q"], False),
                           "-f -q flat": ([bm, "-f", "-q"], False, flat),
                           "modern": ([bm, "-r", "-f", "-q", "--layout=modern"], False),
                           "base -r -j 1": ([opts.baseline, "-r", "-j", "1", "."], False),
                           f"base -r -j {n}": ([opts.baseline, "-r", "-j", str(n), "."], False)}),
        "tiny": (tiny, {f"base -j {n}": basen, "-f -q": ([bm, "-f", "-q"], False)}),
    }
    if opts.before:
        groups["tree"][1]["modern before"] = (
            [opts.before, "-r", "-f", "-q", "--layout=modern"], False)
    if "--format" not in helptext:
        del groups["flat"][1]["json"], groups["flat"][1]["sitemap"]
    if "--recursive" not in helptext:
        del groups["tree"]
    results = {}
    for cold in (False, True):
        for name, (directory, commands) in groups.items():
            started = time.perf_counter()
            results[name, cold] = rounds(commands, directory, opts.runs, cold)
            print(f"  {name} {'cold' if cold else 'warm'}: {time.perf_counter() - started:.0f} s",
                  file=sys.stderr)
            for label in commands:
                res = results[name, cold]
                print(f"{name:<6}{'cold' if cold else 'warm':<6}{label:<20}"
                      f"{ms(res, label):9.1f} ms  peak {mb(res, label):7.1f} MB")
            sys.stdout.flush()

    def ratio(group, label, floor):
        cells = []
        for cold in (False, True):
            res = results.get((group, cold))
            if res is None or label not in res:
                return "   (not offered)"
            cells.append(f"{paired_ratio(res, label, floor):5.2f} ({ms(res, label) / 1e3:.2f} s)")
        return "  ".join(f"{c:<16}" for c in cells)

    rows = [
        (f"-r, {big} documents in {big // 100} folders / the same in one folder", "<= 1.3",
         ratio("tree", "-r -f -q", "-f -q flat")),
        (f"the same tree / tree-walking floor on {n} threads", "<= 1.5",
         ratio("tree", "-r -f -q", f"base -r -j {n}")),
        (f"default -j, {big} documents of 4 KB / {n} threads", "<= 1.3",
         ratio("flat", "-f -q", f"base -j {n}")),
        (f"default -j, {little} documents / {n} threads", "<= 1.4",
         ratio("small", "-f -q", f"base -j {n}")),
        (f"-j 1, {big} documents / 1 thread", "<= 1.2", ratio("flat", "-j 1 -f -q", "base -j 1")),
        (f"--format=json / html, {big} documents", "<= 1.1", ratio("flat", "json", "-f -q")),
        (f"--format=sitemap / html, {big} documents", "<= 1.1",
         ratio("flat", "sitemap", "-f -q")),
        (f"{opts.tiny_docs} tiny documents, default -j / {n} threads", "<= 1.3",
         ratio("tiny", "-f -q", f"base -j {n}")),
    ]
    rows.append((f"-r --layout=modern with the full search index, {big} documents / the same run "
                 "of --before", "<= 1.5",
                 ratio("tree", "modern", "modern before") if opts.before
                 else "   (give --before BIN)"))
    tinypeak = max(mb(results["tiny", c], "-f -q") for c in (False, True))
    rows.append((f"{opts.tiny_docs} tiny documents: peak resident size", "< 200 MB",
                 f"{tinypeak:.1f} MB"))
    if "tree" in groups:
        rows.append((f"(the tree-walking floor, 1 / {n} threads)", "",
                     ratio("tree", "base -r -j 1", f"base -r -j {n}")))
    measured = alloc(opts, bm, pool)
    if measured is not None:
        rows.append(("heap allocations per document, 12 meta pairs", "<= 8",
                     f"{measured[0]:.1f}"))
        rows.append(("peak bytes per document beyond the texts", "<= 200", f"{measured[1]:.0f}"))
    rates = scanner_rates(opts)
    if rates is not None:
        rows.append(("scanner, realistic small pages, one core, with the read", ">= 4 GB/s",
                     f"{rates[0]:.2f} GB/s"))
        rows.append((f"scanner, worst input ({rates[1][1]})", ">= 2 GB/s",
                     f"{rates[1][0]:.2f} GB/s"))
    print(f"\n== table: medians of {opts.runs} paired rounds; ratio (median wall time of the run)")
    print(f"{'run':<72}{'target':<11}{'warm':<18}{'cold'}")
    for label, target, cells in rows:
        print(f"{label:<72}{target:<11}{cells}")


def formats(opts, bm, pool, helptext):
    docs = opts.format_docs
    print(f"\n== formats: `brindlemap --format=F --base-url=https://example.org/ -f -q` over "
          f"{docs} documents")
    if "--format" not in helptext:
        print("skipped: this brindlemap's --help does not offer --format")
        return
    directory = os.path.join(opts.scratch, f"small{docs}")
    link_subset(pool, directory, docs)
    commands = {"html (plain -f -q)": ([bm, "-f", "-q"], False)}
    for fmt in ("json", "atom", "sitemap"):
        commands[fmt] = ([bm, f"--format={fmt}", "--base-url=https://example.org/", "-f", "-q"],
                         False)
    # Three outputs from one reading, put in place together, against the page alone.
    commands["html,atom,sitemap"] = ([bm, "--format=html,atom,sitemap",
                                      "--base-url=https://example.org/", "-f", "-q"], False)
    res = rounds(commands, directory, opts.runs, False)
    for label in commands:
        print(f"{label:<20} warm: {ms(res, label):9.1f} ms, peak {mb(res, label):7.1f} MB"
              f"  / html {paired_ratio(res, label, 'html (plain -f -q)'):5.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true",
                        help="10,000 small and 200 big pages, 3 rounds, 10,000 for the others")
    parser.add_argument("--only", action="append",
                        choices=("table", "ratios", "alloc", "sort", "many", "tree", "formats"))
    parser.add_argument("--runs", type=int)
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    parser.add_argument("--small", help="sizes of the small-page directories (10000,100000)")
    parser.add_argument("--big", type=int, help="number of 1 MB pages (1000; 0: none)")
    parser.add_argument("--alloc-docs", type=int, help="N of the alloc mode (50000)")
    parser.add_argument("--many-docs", type=int, help="documents of the many case (300000)")
    parser.add_argument("--before", help="an earlier build of the program: the table compares "
                        "its modern tree run (the search index of that day) with this one's")
    parser.add_argument("--tree-docs", type=int, help="documents of the tree case (100000)")
    parser.add_argument("--format-docs", type=int, help="documents of the formats case (100000)")
    parser.add_argument("--tiny-docs", type=int,
                        help="tiny documents of the table's largest run (1000000)")
    parser.add_argument("--scratch", help="keep the generated documents here and reuse them")
    parser.add_argument("--bin", default=os.path.join(BUILD, "brindlemap"))
    parser.add_argument("--baseline", default=os.path.join(BUILD, "brindlemap_baseline"))
    parser.add_argument("--seed", type=int, default=1)
    opts = parser.parse_args()
    quick = opts.quick
    opts.runs = opts.runs or (3 if quick else 7)
    small = [int(s) for s in (opts.small or ("10000" if quick else "10000,100000")).split(",")]
    opts.big = opts.big if opts.big is not None else (200 if quick else 1000)
    opts.alloc_docs = opts.alloc_docs or (10000 if quick else 50000)
    opts.tree_docs = opts.tree_docs or (10000 if quick else 100000)
    opts.many_docs = opts.many_docs or (30000 if quick else 300000)
    opts.format_docs = opts.format_docs or (10000 if quick else 100000)
    opts.tiny_docs = opts.tiny_docs or (100000 if quick else 1000000)
    opts.table_small = [10000, 10000 if quick else 100000]
    modes = opts.only or ["table"]
    bm, opts.baseline = os.path.abspath(opts.bin), os.path.abspath(opts.baseline)
    for program in (bm, opts.baseline, MEASURE):
        if not os.access(program, os.X_OK):
            sys.exit(f"{program}: not built (cmake --workflow --preset build)")
    helptext = subprocess.run([bm, "--help"], capture_output=True, text=True,
                              errors="replace")
    helptext = helptext.stdout + helptext.stderr
    jobs_flag = "--jobs" in helptext

    keep = opts.scratch is not None
    opts.scratch = os.path.abspath(opts.scratch or tempfile.mkdtemp(prefix="brindlemap-ratios-"))
    os.makedirs(opts.scratch, exist_ok=True)
    global SCRATCH
    SCRATCH = opts.scratch
    try:
        rng = random.Random(opts.seed)
        need = max([0] + (small if "ratios" in modes or "sort" in modes else []) +
                   ([2 * opts.alloc_docs] if "alloc" in modes or "table" in modes else []) +
                   (opts.table_small if "table" in modes else []) +
                   ([opts.tree_docs] if "tree" in modes and "--recursive" in helptext else []) +
                   ([opts.format_docs] if "formats" in modes and "--format" in helptext else []))
        pool = os.path.join(opts.scratch, f"pool{need}")
        start = time.perf_counter()
        write_pool(pool, need, rng)
        print(f"{os.cpu_count()} processors; documents in {opts.scratch} "
              f"({time.perf_counter() - start:.1f} s to make or find)")
        if "table" in modes:
            table(opts, bm, pool, rng, helptext, jobs_flag)
        if "ratios" in modes:
            cases = []
            for count in small:
                directory = os.path.join(opts.scratch, f"small{count}")
                link_subset(pool, directory, count)
                cases.append((f"{count} x 4KB", directory))
            if opts.big:
                directory = os.path.join(opts.scratch, f"big{opts.big}")
                write_big(directory, opts.big, rng)
                cases.append((f"{opts.big} x 1MB", directory))
            ratios(opts, bm, jobs_flag, cases)
        if "alloc" in modes:
            alloc(opts, bm, pool)
        if "sort" in modes:
            link_subset(pool, os.path.join(opts.scratch, f"small{max(small)}"), max(small))
            sorting(opts, bm, jobs_flag, max(small))
        if "many" in modes:
            many(opts, bm, pool, jobs_flag)
        if "tree" in modes:
            tree(opts, bm, pool, helptext)
        if "formats" in modes:
            formats(opts, bm, pool, helptext)
    finally:
        if not keep:
            shutil.rmtree(opts.scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
