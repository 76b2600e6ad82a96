"""Two runs writing the same output at the same time: one page wins whole, the other stands back."""

import os
import subprocess
import sys
import threading
import time
import unittest

from e2e_util import BIN, E2ETest, environment

ROUNDS = 20
# Delays between the two starts, so the second run meets the first in every phase: scanning,
# holding the temporary file, moving it into place, or already gone.
STAGGER = [0.0, 0.0005, 0.001, 0.002, 0.004, 0.008, 0.015, 0.03, 0.06, 0.1]


def start(args, cwd):
    return subprocess.Popen([BIN] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=environment())


class Reader(threading.Thread):
    """Reads a file over and over while the runs go on and keeps every content it saw."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path = path
        self.seen = set()
        self.stop = threading.Event()

    def run(self):
        while not self.stop.is_set():
            try:
                with open(self.path, "rb") as f:
                    self.seen.add(f.read())
            except FileNotFoundError:
                pass
            time.sleep(0.0002)  # leave the runs most of the machine


class ConcurrentRuns(E2ETest):
    def test_two_runs_at_once_never_mix_their_pages(self):
        self.tree({"d%04d.html" % i: '<title>T%d</title><meta name="author" content="A%d">' % (i, i)
                   for i in range(2000)})
        single = self.run_here("-q", "-")
        self.assertEqual(single.status, 0, single)
        page = single.out
        # The same output, and two outputs that share the directory's temporary file.
        for outputs in (["index.html", "index.html"], ["one.out", "two.out"]):
            with self.subTest(outputs=outputs):
                self.race(outputs, page)

    def race(self, outputs, page):
        readers = [Reader(os.path.join(self.dir, name)) for name in set(outputs)]
        for r in readers:
            r.start()
        stood_back = 0
        try:
            for n in range(ROUNDS):
                first = start(["-f", "-q", "-o", outputs[0]], self.dir)
                time.sleep(STAGGER[n % len(STAGGER)])
                second = start(["-f", "-q", "-o", outputs[1]], self.dir)
                results = []
                for proc, output in ((first, outputs[0]), (second, outputs[1])):
                    _, err = proc.communicate(timeout=120)
                    results.append((proc.returncode, err, output))
                for status, err, output in results:
                    if status != 0:
                        self.assertEqual((status, err),
                                         (1, b"another run is writing %s\n" % output.encode()))
                        stood_back += 1
                self.assertTrue(any(status == 0 for status, _, _ in results), results)
                names = os.listdir(self.dir)
                self.assertNotIn(".~tmpfile~", names)
                for name in names:
                    if name.startswith(tuple(outputs)):
                        with open(os.path.join(self.dir, name), "rb") as f:
                            self.assertEqual(f.read(), page, f"{name} in round {n}")
        finally:
            for r in readers:
                r.stop.set()
                r.join()
        for r in readers:
            # A reader may catch the output only when it exists, and then only whole.
            self.assertLessEqual(r.seen, {page}, r.path)
        print(f"\n{outputs}: {stood_back} of {2 * ROUNDS} runs found the other one writing",
              file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
