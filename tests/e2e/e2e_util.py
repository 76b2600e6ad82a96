"""Shared helpers for the end-to-end tests: fixture directories and runs of the built program."""

import os
import shutil
import subprocess
import tempfile
import unittest

BIN = os.environ.get("BRINDLEMAP_BIN", "")
HOMEPAGE = os.environ.get("BRINDLEMAP_HOMEPAGE", "https://brindlemap.org/")
SOURCE = os.environ.get("BRINDLEMAP_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))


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


def run(args, cwd, stdin=b"", env=None, preexec_fn=None, timeout=120, prefix=()):
    """Runs the program with args in cwd, under the command prefix when one is given (strace,
    setpriv); returns its exit status, standard output and error."""
    environment = dict(os.environ)
    environment.pop("POSIXLY_CORRECT", None)
    environment["LC_ALL"] = "C"
    if env:
        environment.update(env)
    proc = subprocess.run(list(prefix) + [BIN] + list(args), cwd=cwd, input=stdin, capture_output=True,
                          env=environment, preexec_fn=preexec_fn, timeout=timeout)
    return Result(proc.returncode, proc.stdout, proc.stderr)


_can_trace = None


def can_trace():
    """Whether strace is there and may attach to a child here (a container may forbid ptrace)."""
    global _can_trace
    if _can_trace is None:
        strace = shutil.which("strace")
        _can_trace = False
        if strace:
            with tempfile.TemporaryDirectory() as scratch:
                proc = subprocess.run([strace, "-f", "-qq", "-o", os.path.join(scratch, "log"),
                                       "-e", "inject=getpid:retval=42", "true"],
                                      capture_output=True)
                _can_trace = proc.returncode == 0
    return _can_trace


def strace_prefix(log, *injections):
    """The command prefix that runs a program under strace with the given -e inject= rules
    ("link,linkat:error=EIO", "rename:signal=SIGKILL:when=2"), its trace written to log."""
    prefix = ["strace", "-f", "-qq", "-o", log]
    # The leak checker of a sanitizer build cannot work under ptrace and fails the run instead.
    sanitizer = os.environ.get("ASAN_OPTIONS")
    if sanitizer is not None:
        prefix += ["-E", "ASAN_OPTIONS=%s:detect_leaks=0" % sanitizer]
    for rule in injections:
        prefix += ["-e", "inject=" + rule]
    return prefix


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
