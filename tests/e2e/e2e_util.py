"""Shared helpers for the end-to-end tests: fixture directories, runs of the built program, and
the HTML checker."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HOMEPAGE = os.environ.get("BRINDLEMAP_HOMEPAGE", "https://brindlemap.org/")
SOURCE = os.environ.get("BRINDLEMAP_SOURCE",
                        os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
# CTest names the program it built; a file run by hand takes the release build's, and says in
# one line what to do when there is none, rather than only skipping every case.
BIN = os.environ.get("BRINDLEMAP_BIN") or os.path.join(SOURCE, "build", "release", "brindlemap")
if not os.access(BIN, os.X_OK):
    print(f"e2e: no program at {BIN}: build it (cmake --workflow --preset build) or set "
          "BRINDLEMAP_BIN to the brindlemap to test", file=sys.stderr)
# The Nu HTML Checker comes from the browser test's npm packages (tests/browser/setup) and runs
# with the system's Java.
VNU_JAR = os.path.join(SOURCE, "tests", "browser", "node_modules", "vnu-jar", "build", "dist",
                       "vnu.jar")
# Every run through run() reads its documents on this many threads when it is set (by hand, to
# try the whole suite with -j 1); unset, the program's default applies.
JOBS = os.environ.get("BRINDLEMAP_E2E_JOBS", "")
GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden")



# An earlier page of this program at the output name: a replacement keeps no ".orig" of it.
OLD_PAGE = '<meta name="generator" content="brindlemap version 2.1.4">old\n'
OLD_BYTES = OLD_PAGE.encode()
# The hint line of the overwrite question.
QUESTION_HINT = b"(-f replaces without asking; -o NAME writes the page to another file)\n"

# The modern page's style sheet and scripts, as files of the source tree (src/output/assets).
ASSETS = os.path.join(SOURCE, "src", "output", "assets")
# Set (by tests/e2e/regenerate-golden) to write what the program gives into the golden files
# instead of comparing it with them.
REGENERATE = os.environ.get("BRINDLEMAP_REGENERATE_GOLDEN") == "1"


def golden(name):
    """The golden file's bytes, with @HOMEPAGE@ and @PROGRAM@ standing for this build's values."""
    with open(os.path.join(GOLDEN, name), "rb") as f:
        return f.read().replace(b"@HOMEPAGE@", HOMEPAGE.encode()).replace(b"@PROGRAM@", BIN.encode())


def asset(name):
    """The asset's bytes as the program embeds them: the file after its first comment."""
    with open(os.path.join(ASSETS, name), "rb") as f:
        text = f.read()
    return text[text.index(b"*/") + 2:]


def masked(page):
    """The page with each embedded asset, exactly as its file holds it, replaced by a marker
    (<style>@ASSET modern.css@</style>), so that a golden page does not change with the style
    or a script; an asset the page carries other than as its file holds it stays in full."""
    for name, tag in (("modern.css", b"style"), ("modern.js", b"script"),
                      ("search.js", b"script")):
        page = page.replace(b"<%s>%s</%s>" % (tag, asset(name), tag),
                            b"<%s>@ASSET %s@</%s>" % (tag, name.encode(), tag))
    return page


def assert_golden(test, actual, name):
    """Checks actual (bytes or text) against the golden file name, assets masked; with
    BRINDLEMAP_REGENERATE_GOLDEN=1 writes it there instead."""
    data = masked(actual.encode() if isinstance(actual, str) else actual)
    if REGENERATE:
        if BIN:
            data = data.replace(BIN.encode(), b"@PROGRAM@")
        data = data.replace(HOMEPAGE.encode(), b"@HOMEPAGE@")
        with open(os.path.join(GOLDEN, name), "wb") as f:
            f.write(data)
        return
    expected = golden(name)
    if isinstance(actual, str):
        test.assertEqual(data.decode(), expected.decode())
    else:
        test.assertEqual(data, expected)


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


# The read cache a run keeps at its top: its bytes hold inode numbers and times, which differ
# between two runs over equal trees, so whole-tree comparisons leave it out (test_cache.py looks
# at it).
CACHE = ".brindlemap-cache"


def search_links(root):
    """Returns [(link from the start, title)] of every page and entry in the search index's
    display pieces below root, read as the page's script reads them."""
    out = []
    pieces = os.path.join(root, "search-index")
    for name in sorted(os.listdir(pieces)) if os.path.isdir(pieces) else []:
        if not name.startswith("d") or not name.endswith(".js"):
            continue
        with open(os.path.join(pieces, name), encoding="utf-8") as f:
            text = f.read()
        part = json.loads(text[text.index("(") + 1:text.rindex(")")])

        def linked(folder, href):
            return href if folder < 0 else part["folders"][folder][1] + href

        for record in part["documents"]:
            if isinstance(record[0], int):
                out.append((linked(record[0], record[1]), record[2]))
            else:
                label = part["labels"][record[3]]
                out.append((linked(label[0], label[1]) + "#" + record[0], record[1]))
    return out


def named_pieces(root):
    """The file names of the search index's pieces that root (the root's text, or its part
    parsed) names: word pieces then display pieces, each by its key and its digest."""
    if isinstance(root, str):
        root = json.loads(root.split("brindlemapSearchIndex(", 1)[1].rsplit(");", 1)[0])
    part = root["root"]
    names, size = part.get("names", ""), part["namesize"]
    keys = [f"w{n}" for n in range(len(part["pieces"]))]
    keys += [f"d{n}" for n in range(-(-part["documents"] // part["display"]))]
    return {f"{k}.{names[size * i:size * i + size]}.js" for i, k in enumerate(keys)}


def read_tree(root, cache=False):
    """Returns {relative name: bytes} for every regular file below root (links not followed),
    the read cache only when cache is true."""
    tree = {}
    for top, dirs, names in os.walk(root):
        for name in names:
            if name == CACHE and not cache:
                continue
            path = os.path.join(top, name)
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    tree[os.path.relpath(path, root)] = f.read()
    return tree


def run(args, cwd, stdin=b"", env=None, preexec_fn=None, timeout=120, prefix=()):
    """Runs the program with args in cwd, under the command prefix when one is given (strace,
    setpriv); returns its exit status, standard output and error. The timeout only guards
    against a hang: a sanitizer's build, many times slower on big inputs, gets five times as
    long."""
    jobs = ["-j" + JOBS] if JOBS else []
    if timeout is not None and sanitized():
        timeout *= 5
    proc = subprocess.run(list(prefix) + [BIN] + jobs + list(args), cwd=cwd, input=stdin,
                          capture_output=True, env=environment(env), preexec_fn=preexec_fn,
                          timeout=timeout)
    return Result(proc.returncode, proc.stdout, proc.stderr)


def html_checker_missing():
    """What running the HTML checker lacks on this machine, or None."""
    if shutil.which("java") is None:
        return "no java on PATH (Debian's default-jre-headless)"
    if not os.path.isfile(VNU_JAR):
        return "no vnu-jar in tests/browser/node_modules"
    return None


class CheckerReport:
    """The HTML checker's verdict on one file: errors and warnings as "LINE.COLUMN: message"
    texts (informative messages that are not warnings are left out), and its raw messages."""

    def __init__(self, messages):
        self.messages = messages
        self.errors = [self.describe(m) for m in messages if m.get("type") == "error"]
        self.warnings = [self.describe(m) for m in messages
                         if m.get("type") == "info" and m.get("subType") == "warning"]

    @staticmethod
    def describe(message):
        return f"{message.get('lastLine', '?')}.{message.get('firstColumn', '?')}: " \
               f"{message.get('message', '')}"

    def __repr__(self):
        return f"CheckerReport(errors={self.errors!r}, warnings={self.warnings!r})"


def check_html(path, timeout=180):
    """Runs the Nu HTML Checker on the file at path and returns its CheckerReport. A checker that
    cannot read the file or gives no report fails the calling test (AssertionError); call
    E2ETest.require_html_checker first. The Java VM's scratch files go beside the file."""
    scratch = os.path.dirname(os.path.abspath(path))
    proc = subprocess.run(["java", "-XX:-UsePerfData", f"-Djava.io.tmpdir={scratch}", "-jar",
                           VNU_JAR, "--format", "json", "--stdout", path],
                          capture_output=True, text=True, timeout=timeout)
    try:
        messages = json.loads(proc.stdout)["messages"]
    except (ValueError, KeyError) as e:
        raise AssertionError(f"the HTML checker gave no report (status {proc.returncode}): "
                             f"{e}\n{proc.stdout}{proc.stderr}") from None
    failures = [m for m in messages if m.get("type") == "non-document-error"]
    if failures:
        raise AssertionError(f"the HTML checker could not check {path}: {failures}")
    return CheckerReport(messages)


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


_sanitized = None


def sanitized():
    """Whether the program under test was built with AddressSanitizer or ThreadSanitizer."""
    global _sanitized
    if _sanitized is None:
        with open(BIN, "rb") as f:
            program = f.read()
        _sanitized = b"__asan_init" in program or b"__tsan_init" in program
    return _sanitized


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


# Debian installs python3-feedparser and python3-jsonschema for its own interpreter, which need not
# be the one running the tests.
DEBIAN_PYTHON = "/usr/bin/python3"

_module_python = {}


def module_python(module):
    """An interpreter that can import module (this one, or Debian's), or None."""
    if module not in _module_python:
        found = None
        for python in [sys.executable, DEBIAN_PYTHON]:
            if python and os.access(python, os.X_OK):
                proc = subprocess.run([python, "-c", f"import {module}"], capture_output=True)
                if proc.returncode == 0:
                    found = python
                    break
        _module_python[module] = found
    return _module_python[module]


_FEED_SCRIPT = r"""
import json, sys, feedparser
d = feedparser.parse(sys.stdin.buffer.read())
def person(p):
    return p.get("name") if p else None
print(json.dumps({
    "bozo": bool(d.bozo), "exception": repr(d.get("bozo_exception")), "version": d.version,
    "feed": {"title": d.feed.get("title"), "id": d.feed.get("id"),
             "updated": d.feed.get("updated"), "author": d.feed.get("author"),
             "links": [dict(rel=l.get("rel"), href=l.get("href")) for l in d.feed.get("links", [])]},
    "entries": [{"title": e.get("title"), "link": e.get("link"), "id": e.get("id"),
                 "updated": e.get("updated"), "author": e.get("author"),
                 "summary": e.get("summary")} for e in d.entries]}))
"""

_SCHEMA_SCRIPT = r"""
import json, sys, jsonschema
given = json.load(sys.stdin)
validator = jsonschema.Draft7Validator(given["schema"])
validator.check_schema(given["schema"])
print(json.dumps([f"{list(e.absolute_path)}: {e.message}"
                  for e in validator.iter_errors(given["instance"])]))
"""


def parse_feed(data):
    """feedparser's reading of the feed bytes: bozo, the exception, the feed's and the entries'
    fields as plain dicts. Call E2ETest.require_module("feedparser") first."""
    proc = subprocess.run([module_python("feedparser"), "-c", _FEED_SCRIPT], input=data,
                          capture_output=True, timeout=120, check=True)
    return json.loads(proc.stdout)


def schema_errors(instance, schema):
    """jsonschema's complaints about instance under schema (draft 7), as texts; empty when valid.
    Call E2ETest.require_module("jsonschema") first."""
    given = json.dumps({"schema": schema, "instance": instance}).encode()
    proc = subprocess.run([module_python("jsonschema"), "-c", _SCHEMA_SCRIPT], input=given,
                          capture_output=True, timeout=120, check=True)
    return json.loads(proc.stdout)


def xml_wellformed(data):
    """xmllint's verdict on the bytes: None when well-formed, else its complaint."""
    proc = subprocess.run(["xmllint", "--noout", "-"], input=data, capture_output=True,
                          timeout=120)
    return None if proc.returncode == 0 else proc.stderr.decode(errors="replace")


class E2ETest(unittest.TestCase):
    """A test case with a fresh temporary directory per test, removed afterwards."""

    maxDiff = None

    def setUp(self):
        if not os.access(BIN, os.X_OK):
            self.skipTest(f"no program at {BIN} (BRINDLEMAP_BIN names it)")
        self.dir = tempfile.mkdtemp(prefix="brindlemap-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def tree(self, files):
        make_tree(self.dir, files)

    def run_here(self, *args, **kwargs):
        return run(args, self.dir, **kwargs)

    def files(self):
        return read_tree(self.dir)

    def require_html_checker(self):
        """Skips the test when the HTML checker cannot run here, unless CI is set: there a missing
        Java or checker fails the test."""
        lack = html_checker_missing()
        if lack is not None:
            if os.environ.get("CI"):
                self.fail(f"the HTML checker cannot run in CI: {lack}")
            self.skipTest(f"the HTML checker cannot run: {lack}; run tests/setup")

    def require_module(self, module):
        """Skips the test when no interpreter here imports module (outside CI; in CI it fails)."""
        if module_python(module) is None:
            if os.environ.get("CI"):
                self.fail(f"no Python here imports {module} in CI")
            self.skipTest(f"no Python here imports {module} (Debian's python3-{module}); "
                          "run tests/setup")

    def require_tool(self, tool):
        """Skips the test when tool is not on PATH (outside CI; in CI it fails)."""
        if shutil.which(tool) is None:
            if os.environ.get("CI"):
                self.fail(f"{tool} is missing in CI")
            self.skipTest(f"{tool} is not installed; run tests/setup")
