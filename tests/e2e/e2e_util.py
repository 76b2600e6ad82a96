"""Shared helpers for the end-to-end tests: fixture directories and runs of the built program."""

import os
import shutil
import subprocess
import tempfile
import unittest

BIN = os.environ.get("BRINDLEMAP_BIN", "")
HOMEPAGE = os.environ.get("BRINDLEMAP_HOMEPAGE", "https://brindlemap.org/")
SOURCE = os.environ.get("BRINDLEMAP_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden")


def golden(name):
    """The golden file's bytes, with @HOMEPAGE@ and @PROGRAM@ standing for this build's values."""
    with open(os.path.join(GOLDEN, name), "rb") as f:
        return f.read().replace(b"@HOMEPAGE@", HOMEPAGE.encode()).replace(b"@PROGRAM@", BIN.encode())


def environment(extra=None):
    """The environment every run of the program gets: the C locale, no POSIXLY_CORRECT."""
    env = dict(os.environ)
    env.pop("POSIXLY_CORRECT", None)
    env["LC_ALL"] = "C"
    if extra:
        env.update(extra)
    return env


class Result:
    def __init__(self, status, out, err):
        self.status = status
        self.out = out
        self.err = err

    def __repr__(self):
        return f"Result(status={self.status}, out={self.out!r}, err={self.err!r})"


def make_tree(root, files):
    """Writes {relative name: bytes or str} below root; a str value is encoded as UTF-8."""
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path) or root, exist_ok=True)
        with open(path, "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)


def read_tree(root):
    """Returns {relative name: bytes} for every regular file below root (links not followed)."""
    tree = {}
    for top, dirs, names in os.walk(root):
        for name in names:
            path = os.path.join(top, name)
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    tree[os.path.relpath(path, root)] = f.read()
    return tree


def run(args, cwd, stdin=b"", env=None, preexec_fn=None, timeout=120):
    """Runs the program with args in cwd; returns its exit status, standard output and error."""
    environment_ = environment(env)
    proc = subprocess.run([BIN] + list(args), cwd=cwd, input=stdin, capture_output=True,
                          env=environment_, preexec_fn=preexec_fn, timeout=timeout)
    return Result(proc.returncode, proc.stdout, proc.stderr)


class E2ETest(unittest.TestCase):
    """A test case with a fresh temporary directory per test, removed afterwards."""

    maxDiff = None

    def setUp(self):
        if not BIN or not os.access(BIN, os.X_OK):
            self.skipTest("BRINDLEMAP_BIN does not name the built program")
        self.dir = tempfile.mkdtemp(prefix="brindlemap-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def tree(self, files):
        make_tree(self.dir, files)

    def run_here(self, *args, **kwargs):
        return run(args, self.dir, **kwargs)

    def files(self):
        return read_tree(self.dir)
