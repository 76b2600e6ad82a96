"""Runs one end-to-end test file for CTest: unittest's verbose report, each skipped case with its
reason written to the skip record (read by tests/skipsummary.py at the end of the run), and exit
status 77 (CTest's "skipped") when every case of the file was skipped.

    python3 runfile.py test_page        # from tests/e2e; BRINDLEMAP_SKIP_RECORDS names the folder
"""

import json
import os
import shutil
import sys
import tempfile
import unittest


class Result(unittest.TextTestResult):
    """Counts the cases that ran to a verdict, so that a file whose cases all skipped (and one
    whose module setup skipped them) says so."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.passed = 0

    def addSuccess(self, test):
        super().addSuccess(test)
        self.passed += 1


def cases(suite):
    """Every test case the loaded suite holds."""
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from cases(item)
        else:
            yield item


def covered(holder, ids):
    """The ids (of all the file's, ids) of the cases a skip raised by setUpModule or setUpClass
    stands for: every case of that module or class ("setUpModule (test_browser)",
    "setUpClass (test_x.Name)")."""
    scope = holder.description.partition("(")[2].rstrip(")")
    return [one for one in ids if one.startswith(scope + ".")] or [holder.description]


def record(name, ids, result):
    """Writes the file's record, also when nothing skipped, so that the summary knows it ran."""
    folder = os.environ.get("BRINDLEMAP_SKIP_RECORDS")
    if not folder:
        return
    os.makedirs(folder, exist_ok=True)
    skips = []
    for case, reason in result.skipped:
        described = [case.id()] if isinstance(case, unittest.TestCase) else covered(case, ids)
        skips += [{"test": "e2e." + name, "case": one.removeprefix(name + "."), "reason": reason}
                  for one in described]
    with open(os.path.join(folder, "e2e." + name + ".json"), "w", encoding="utf-8") as f:
        json.dump(skips, f, indent=1)


def main():
    name = sys.argv[1]
    # The file's cases and every program they run get a temporary directory of their own, removed
    # at the end with whatever a killed run left in it (a sanitizer's scratch file, say). Open to
    # all, as /tmp is, for the cases that run the program as another user; its name is short, as
    # Chromium puts a socket below it whose whole path must fit in 108 bytes.
    scratch = tempfile.mkdtemp(prefix="e2e-")
    os.chmod(scratch, 0o1777)
    os.environ["TMPDIR"] = scratch
    tempfile.tempdir = scratch
    try:
        suite = unittest.defaultTestLoader.loadTestsFromName(name)
        ids = [case.id() for case in cases(suite)]  # the runner lets go of the cases it ran
        result = unittest.TextTestRunner(verbosity=2, resultclass=Result).run(suite)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    record(name, ids, result)
    if not result.wasSuccessful():
        return 1
    if result.skipped and result.passed == 0:
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
