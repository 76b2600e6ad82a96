"""Reading on several threads (-j/--jobs): every page, message and status is the one a single
thread gives, and the page leaves in large blocks unless it goes to a terminal."""

import os
import pty
import random
import re
import resource
import shutil
import subprocess
import unittest

from e2e_util import BIN, SOURCE, E2ETest, can_trace, environment, read_tree, run, strace_prefix

JOBS = ("1", "2", "8", "64")


def odd_document(rng):
    """Bytes in the scanner's way: cut and repeated keywords, quotes, NULs, long values."""
    pieces = [b"<title>", b"</title>", b"<meta", b' name="', b' content="', b'"', b">", b"<",
              b"<tit", b"</tit", b"<met", b"\x00", b"\r\n", b"description", b"author", b"date",
              b"category", b"x" * rng.randrange(1, 3000), "é".encode(), b"\xff"]
    return b"".join(rng.choice(pieces) for _ in range(rng.randrange(0, 60)))


class Jobs(E2ETest):
    def same_for_every_count(self, *args, env=None):
        """Runs args with each -j of JOBS (and the default) and asserts that page, standard error
        and status are the same; returns the result of -j 1."""
        want = self.run_here("-j", "1", *args, env=env)
        for jobs in JOBS[1:] + ("default",):
            with self.subTest(jobs=jobs, args=args):
                extra = () if jobs == "default" else ("--jobs=" + jobs,)
                got = self.run_here(*extra, *args, env=env)
                self.assertEqual((got.status, got.err, got.out), (want.status, want.err, want.out))
        return want

    def mixed_tree(self, count):
        """count documents in random name order with every kind of listed name that reports."""
        rng = random.Random(16)
        names = rng.sample(range(10 * count), count)
        for i, n in enumerate(names):
            path = os.path.join(self.dir, "p%05d.html" % n)
            if i % 17 == 3:
                os.mkdir(path)
            elif i % 19 == 4:
                os.mkfifo(path)
            elif i % 23 == 5:
                os.symlink("nowhere", path)
            else:
                with open(path, "wb") as f:
                    f.write(b'<title>T%d</title><meta name="description" content="d_%d_|x">'
                            b'<meta name="date" content="%d/1/2020">' % (i, i, i % 28 + 1))
        self.tree({"b.txt": "not listed", ".hidden.html": "<title>no</title>"})

    def test_large_directory_with_reports_gives_the_same_page_and_messages(self):
        self.mixed_tree(700)
        for args in (("-v", "-"), ("-q", "-m", "--sort=date", "-"), ("-f", "-n", "-d"),
                     ("-", "--filter=category!=x"), ("-v", "--layout=modern", "--sort=size", "-"),
                     ("-q", "--natural", "--escape-text", "-"), ("-q", "--format=json", "-"),
                     ("-q", "--format=atom", "--base-url=https://example.org/", "-")):
            self.same_for_every_count(*args, env={"SOURCE_DATE_EPOCH": "0", "TZ": "UTC"})
        result = self.run_here("-j", "8", "-v", "-")
        self.assertEqual(result.err.count(b": Is a directory\n"), 41)

    def test_fatal_document_in_the_middle_gives_the_same_output_with_any_count(self):
        if not os.path.exists("/proc/self/mem"):
            self.skipTest("needs a file that opens and then fails to read")
        self.mixed_tree(900)
        os.symlink("/proc/self/mem", os.path.join(self.dir, "p04500.html"))
        os.symlink("/proc/self/mem", os.path.join(self.dir, "p07000.html"))
        for args in (("-v", "-"), ("-f",)):
            want = self.same_for_every_count(*args)
            self.assertEqual(want.status, 2, want)
            self.assertEqual(want.out, b"")
            self.assertTrue(want.err.endswith(b"input in flex scanner failed\n"
                                              b"p04500.html: Input/output error\n"), want)
        # Nothing is reported for a document after the failing one.
        before = want.err.split(b"input in flex scanner failed\n")[0]
        reported = re.findall(rb"p(\d{5})\.html: ", before)
        self.assertTrue(reported and all(int(n) < 4500 for n in reported), want.err)
        self.assertNotIn("index.html", os.listdir(self.dir))

    def test_few_open_files_give_what_one_thread_gives(self):
        """Under `ulimit -n 8` helpers are refused documents that one thread can open; each is
        read again once the others are closed, in a single directory and in every directory of
        a tree."""
        def few_files():
            hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
            resource.setrlimit(resource.RLIMIT_NOFILE, (8, hard))

        def pages():
            return {name: data for name, data in read_tree(self.dir).items()
                    if name.endswith("index.html")}

        self.mixed_tree(400)
        os.mkdir(os.path.join(self.dir, "sub"))
        for i in range(150):
            with open(os.path.join(self.dir, "sub", "s%03d.html" % i), "w") as f:
                f.write("<title>S%d</title>" % i)
        for args in (("-v", "-"), ("-q", "-f"), ("-q", "-r", "-f")):
            want = self.run_here("-j", "1", *args, preexec_fn=few_files)
            want_pages = pages()
            self.assertNotIn(b"Too many open files", want.err)
            for jobs in ("8", "64"):
                with self.subTest(jobs=jobs, args=args):
                    got = self.run_here("-j", jobs, *args, preexec_fn=few_files)
                    self.assertEqual((got.status, got.err, got.out),
                                     (want.status, want.err, want.out))
                    self.assertEqual(pages(), want_pages)

    def test_fuzzer_inputs_as_documents(self):
        rng = random.Random(61)
        files = {}
        for corpus in ("metascan", "template"):
            folder = os.path.join(SOURCE, "fuzz", "corpus", corpus)
            for name in sorted(os.listdir(folder)):
                with open(os.path.join(folder, name), "rb") as f:
                    files["%s-%s.html" % (corpus, name)] = f.read()
        for i in range(400):
            files["odd%03d.HTML" % i] = odd_document(rng)
        self.tree(files)
        for args in (("-v", "-"), ("-m", "-p", "-"), ("-q", "--sort=title", "--sortdir=rev", "-")):
            self.same_for_every_count(*args)

    def test_small_and_empty_directories(self):
        self.same_for_every_count("-v", "-")  # no document: the listing's report
        self.tree({"a.html": "<title>A</title>"})
        self.same_for_every_count("-v", "-")

    def test_count_must_be_a_positive_number(self):
        prog = BIN.encode()
        for arg in ("0", "x", "", "-1", "2x"):
            with self.subTest(arg=arg):
                result = self.run_here("--jobs=" + arg, "-")
                self.assertEqual(result.status, 1, result)
                self.assertEqual(result.err, prog + b': bad number of jobs "%s": -j takes a whole '
                                 b"number of threads, 1 or more\nTry '%s --help' for more "
                                 b"information.\n" % (arg.encode(), prog))
        self.tree({"a.html": "<title>A</title>"})
        for arg in ("1", "0008", "1000000000000000000000"):
            with self.subTest(arg=arg):
                self.assertEqual(self.run_here("-j", arg, "-q", "-").status, 0)


def padding(prefix, count=40):
    """count documents with every meta text, enough for a directory to be read on several
    threads (fewer than 32 are read on one)."""
    return {"%s%03d.html" % (prefix, i):
            '<title>%s %d</title><meta name="description" content="_d_ %d|x">'
            '<meta name="category" content="%s"><meta name="author" content="A%d">'
            '<meta name="date" content="%d/3/2024">' % (prefix, i, i, "ab"[i % 2], i % 3, i % 28 + 1)
            for i in range(count)}


def sample_site():
    """The sample site and its templates, as the README's examples use them."""
    files = {}
    for folder in ("site", "templates"):
        top = os.path.join(SOURCE, "examples", folder)
        for name in sorted(os.listdir(top)):
            with open(os.path.join(top, name), "rb") as f:
                files[folder + "/" + name] = f.read()
    files.update({"site/" + name: data for name, data in padding("p").items()})
    return files


BASE = "--base-url=https://example.org/docs/"


def wide_tree():
    """Thirty folders of 0 to 87 documents, some with a folder below."""
    files = {}
    for n in range(30):
        folder = "w%02d/" % n
        files.update({folder + name: data for name, data in padding(folder[:3], n * 3).items()})
        if n % 7 == 3:
            files.update({folder + "x/" + name: data for name, data in padding("x", 33).items()})
    files.update({"w12/empty.html": b"", "w12/bytes.html": b"\xff\x00<title>",
                  "w20/index.html": "hand-written\n", "top.html": "<title>Top</title>"})
    return files

# Each fixture: its files, the special names it makes after writing them, and the command lines
# run over it. Every command line runs with -j 1 and with -j 8 in two copies of the fixture.
FIXTURES = {
    "sample site": (sample_site, None, [
        ("-C", "site", "-f", "-d"), ("-C", "site", "-v", "-m", "-n", "-"),
        ("-C", "site", "-f", "--layout=modern", "-T", "Project documents", "--sort=date"),
        ("-C", "site", "-f", "-t", "../templates/index.template"),
        ("-C", "site", "-f", "-T", "Project documents", "-t", "../templates/modern.template"),
        ("-C", "site", "-f", "--itemstyle=../templates/modern.itemstyle", "--natural",
         "--sort=title"),
        ("-C", "site", "-q", "--format=json", "--filter=category=a", "-"),
        ("-C", "site", "-f", "--format=atom", BASE, "--author=Ann", "--limit=7"),
        ("-C", "site", "-f", "--format=sitemap", BASE),
    ]),
    "reports": (lambda: dict(padding("q"), **{"index.html": "hand-written\n",
                                              "empty.html": b"", "bytes.html": b"\xff\x00<title>",
                                              "keep.txt": "not listed"}),
                lambda top: (os.mkdir(os.path.join(top, "dir.html")),
                             os.mkfifo(os.path.join(top, "fifo.html")),
                             os.symlink("nowhere", os.path.join(top, "dangling.html"))), [
        ("-v", "-"), ("-f",), ("-q", "--include=*.txt", "--include=*.html", "--exclude=q0*", "-"),
        ("-v", "--format=json", "-"), ("-I", "--escape-text", "--charset=utf-8", "-"),
    ]),
    "tree": (lambda: dict({"top/" + n: d for n, d in padding("t").items()},
                          **{"top/sub/" + n: d for n, d in padding("s").items()},
                          **{"top/sub/deeper/" + n: d for n, d in padding("e", 35).items()},
                          **{"top/sub/index.html": "hand-written\n", "top/.hidden/x.html": "x"}),
             None, [
        ("-C", "top", "-r", "-f", "-v"), ("-C", "top", "-r", "--depth=1", "-f", "--layout=modern"),
        ("-C", "top", "-r", "-q", "--format=json", "-"),
        ("-C", "top", "-r", "-f", "--format=sitemap", BASE),
    ]),
    # Many folders read by one pool while earlier pages are written: folders of every size
    # (none, fewer than a batch, several batches), messages from documents in the middle of the
    # tree, a folder whose page name is a FIFO (reported in its turn, its documents unread) and
    # a hand-written page kept as its original.
    "wide tree": (wide_tree,
                  lambda top: (os.mkfifo(os.path.join(top, "w07", "index.html")),
                               os.mkfifo(os.path.join(top, "w12", "fifo.html")),
                               os.symlink("nowhere", os.path.join(top, "w15", "dangling.html"))), [
        ("-r", "-f", "-v"), ("-r", "-f", "--layout=modern"), ("-r", "-q", "--format=json", "-"),
        ("-r", "-f", "--depth=1", "-q"),
    ]),
}


class EveryCount(E2ETest):
    """Each fixture gives the same files, standard output, standard error and status with -j 1
    as with -j 8."""

    def make(self, name, top):
        files, special, _ = FIXTURES[name]
        os.mkdir(top)
        self.tree_at(top, files())
        if special:
            special(top)
        # Listings show modification times: every copy holds the same ones.
        for folder, _, names in os.walk(top):
            for entry in names:
                path = os.path.join(folder, entry)
                if not os.path.islink(path):
                    os.utime(path, (1700000000, 1700000000))

    def tree_at(self, top, files):
        for name, data in files.items():
            path = os.path.join(top, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data.encode() if isinstance(data, str) else data)

    def test_every_fixture_gives_the_same_result_on_one_thread_and_on_eight(self):
        env = {"SOURCE_DATE_EPOCH": "1750000000", "TZ": "UTC"}
        for name, (_, _, command_lines) in FIXTURES.items():
            for args in command_lines:
                with self.subTest(fixture=name, args=args):
                    got = {}
                    for jobs in ("1", "8"):
                        top = os.path.join(self.dir, "j" + jobs)
                        self.make(name, top)
                        result = run(("-j", jobs) + args, top, env=env)
                        got[jobs] = (result.status, result.err, result.out, read_tree(top))
                        shutil.rmtree(top)
                    self.assertIn(got["1"][0], (0, 1), got["1"][:2])
                    self.assertEqual(got["8"], got["1"])


@unittest.skipUnless(can_trace(), "needs strace")
class BlockWrites(E2ETest):
    """How many write() calls carry the page: blocks to a file or pipe, lines to a terminal."""

    def setUp(self):
        super().setUp()
        self.tree({"d%04d.html" % i: "<title>Document %d</title>" % i for i in range(2000)})
        self.log = os.path.join(self.dir, "..", os.path.basename(self.dir) + ".strace")
        self.addCleanup(lambda: os.path.exists(self.log) and os.remove(self.log))

    def writes(self, args, stdout):
        """The sizes of the program's successful writes to its standard output or page file."""
        proc = subprocess.run(strace_prefix(self.log) + ["-e", "trace=write,openat", BIN] + args,
                              cwd=self.dir, stdin=subprocess.DEVNULL, stdout=stdout,
                              stderr=subprocess.DEVNULL, env=environment(), timeout=120)
        self.assertEqual(proc.returncode, 0)
        with open(self.log) as f:
            trace = f.read()
        page_fds = {"1"} | set(re.findall(r'openat\(.*"\.~tmpfile~".* = (\d+)', trace))
        return [int(n) for fd, n in re.findall(r"write\((\d+), .*\) = (\d+)", trace)
                if fd in page_fds]

    def test_file_and_pipe_get_large_blocks(self):
        for args, stdout in ((["-f", "-q"], subprocess.DEVNULL), (["-q", "-"], subprocess.PIPE)):
            with self.subTest(args=args):
                sizes = self.writes(args, stdout)
                self.assertGreater(sum(sizes), 2000 * 30)
                self.assertLessEqual(len(sizes), sum(sizes) // 65536 + 2, sizes[:10])

    def test_terminal_gets_each_line(self):
        controller, terminal = pty.openpty()
        self.addCleanup(os.close, controller)
        reader = subprocess.Popen(["cat"], stdin=controller, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        try:
            sizes = self.writes(["-q", "-"], terminal)
        finally:
            os.close(terminal)
            reader.kill()
            reader.wait()
        self.assertGreaterEqual(len(sizes), 2000)


if __name__ == "__main__":
    unittest.main()
