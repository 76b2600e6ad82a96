"""What a run does with the files at its output, temporary and backup names when they are not
what a careless run would expect: other users' files, links, devices, failing system calls,
listings that fail, memory that runs out, names that hold control bytes."""

import hashlib
import os
import re
import resource
import signal
import socket
import stat
import subprocess
import tempfile
import threading
import unittest

from e2e_util import (BIN, E2ETest, OLD_BYTES, OLD_PAGE, can_trace, read_tree, run, sanitized,
                       strace_prefix)

DOC = "<html><head><title>A</title></head><body>a</body></html>\n"
NOBODY = 65534
PAGE = object()  # stands for the page the run writes, in a table of expected files
LONG = "x" * 248 + ".out"  # fits in a name; with ".bak" it does not
LEFT = b"{bin}: the new page was left in .~tmpfile~\n"
OLD = {"index.html": OLD_PAGE, "index.html.bak": "older"}  # a page and its backup, to be kept


def refused(output, temporary, why):
    return (b"{bin}: Could not open temp file %s!\n%s: %s; remove it and run again\n"
            % (output.encode(), temporary.encode(), why.encode()))


def digest(content):
    """A short stand-in for a file's bytes in a comparison: its size and SHA-256, or None."""
    if content is None:
        return None
    return "%d bytes, sha256 %s" % (len(content), hashlib.sha256(content).hexdigest()[:16])


def as_nobody():
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)


def kind(path):
    """A short word for what is at path, following nothing: file, link:TARGET, dir, chr..."""
    try:
        st = os.lstat(path)
    except FileNotFoundError:
        return None
    if stat.S_ISLNK(st.st_mode):
        return "link:" + os.readlink(path)
    for test, word in ((stat.S_ISREG, "file"), (stat.S_ISDIR, "dir"), (stat.S_ISCHR, "chr"),
                       (stat.S_ISFIFO, "fifo"), (stat.S_ISSOCK, "sock")):
        if test(st.st_mode):
            return word
    return "other"


class Trust(E2ETest):
    def setUp(self):
        super().setUp()
        self.logdir = tempfile.mkdtemp(prefix="brindlemap-trace-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.logdir]))

    def path(self, name):
        return os.path.join(self.dir, name)

    def need_root(self):
        if os.geteuid() != 0:
            self.skipTest("needs root")

    def need_strace(self):
        if not can_trace():
            self.skipTest("strace cannot attach here")

    def need_nobody(self):
        """Skips unless the program can be run as another user (root only; the program's
        directory must be open to others)."""
        self.need_root()
        try:
            run(["-V"], self.dir, preexec_fn=as_nobody)
        except PermissionError:
            self.skipTest("the program cannot be run as another user from where it is")

    def fresh(self):
        """Empties the scratch directory between the cases of a table."""
        if os.geteuid() == 0:
            os.chown(self.dir, 0, 0)
        os.chmod(self.dir, 0o700)
        subprocess.run(["chattr", "-R", "-i", self.dir], capture_output=True)
        names = [self.path(name) for name in os.listdir(self.dir)]
        if names:
            subprocess.run(["rm", "-rf", "--"] + names, check=True)
        self.tree({"a.html": DOC})

    def scenario(self, case):
        """Sets up case["setup"], runs the program with case["args"] (under strace with
        case["inject"] rules), then compares the exit status, standard error with {bin} for the
        program's name, every regular file (PAGE for the page, None for a.html taken away) and
        the kinds of case["kinds"]."""
        self.fresh()
        if case.get("setup"):
            case["setup"](self)
        page = self.run_here("-T", "T", "-").out
        prefix = ()
        if case.get("inject"):
            prefix = strace_prefix(os.path.join(self.logdir, "log"), *case["inject"])
        result = run(["-T", "T"] + case["args"], self.dir, prefix=prefix,
                     preexec_fn=case.get("preexec"))
        self.assertEqual(result.status, case["status"], result)
        if "err" in case:
            self.assertEqual(result.err.decode(errors="replace"),
                             case["err"].replace(b"{bin}", BIN.encode()).decode(
                                 errors="replace"))
        want = {"a.html": DOC.encode()}
        want.update({name: page if data is PAGE else data
                     for name, data in case["files"].items()})
        want = {name: data for name, data in want.items() if data is not None}
        self.assertEqual(read_tree(self.dir), want)
        for name, word in case.get("kinds", {}).items():
            self.assertEqual(kind(self.path(name)), word, name)
        return result, page

    def table(self, cases):
        for case in cases:
            with self.subTest(case["name"]):
                self.scenario(case)

    # -- the temporary file: only ever one this run created --------------------------------------

    def test_temporary_name_taken_by_something_else(self):
        def hardlink(t):
            t.tree({"victim": "precious"})
            os.link(t.path("victim"), t.path(".~tmpfile~"))

        def other_user(t):
            t.need_root()
            t.tree({".~tmpfile~": "theirs"})
            os.chown(t.path(".~tmpfile~"), NOBODY, NOBODY)

        def sticky_shared(t):
            # Root publishing in a shared sticky directory where another user laid a trap.
            t.need_root()
            os.mkdir(t.path("pub"))
            os.chmod(t.path("pub"), 0o1777)
            t.tree({"pub/.~tmpfile~": "theirs", "pub/index.html": OLD_PAGE})
            os.chown(t.path("pub/.~tmpfile~"), NOBODY, NOBODY)

        def outside_link(t):
            t.tree({"victim": "precious"})
            os.symlink("victim", t.path(".~tmpfile~"))

        self.table([
            {"name": "hard link to a file elsewhere", "setup": hardlink, "args": ["-q"],
             "status": 1, "files": {"victim": b"precious", ".~tmpfile~": b"precious"},
             "err": refused("index.html", ".~tmpfile~", "has another name (a hard link)")},
            {"name": "another user's file", "setup": other_user, "args": ["-q"], "status": 1,
             "files": {".~tmpfile~": b"theirs"},
             "err": refused("index.html", ".~tmpfile~", "belongs to another user")},
            {"name": "another user's file in a sticky directory", "setup": sticky_shared,
             "args": ["-q", "-o", "pub/index.html"], "status": 1,
             "files": {"pub/.~tmpfile~": b"theirs", "pub/index.html": OLD_BYTES},
             "err": refused("pub/index.html", "pub/.~tmpfile~", "belongs to another user")},
            {"name": "symbolic link", "setup": outside_link, "args": ["-q"], "status": 1,
             "files": {"victim": b"precious"}, "kinds": {".~tmpfile~": "link:victim"},
             "err": refused("index.html", ".~tmpfile~", "is a symbolic link")},
            {"name": "FIFO", "setup": lambda t: os.mkfifo(t.path(".~tmpfile~")), "args": ["-q"],
             "status": 1, "files": {}, "kinds": {".~tmpfile~": "fifo"},
             "err": refused("index.html", ".~tmpfile~", "is not a regular file")},
            {"name": "directory", "setup": lambda t: os.mkdir(t.path(".~tmpfile~")),
             "args": ["-q"], "status": 1, "files": {}, "kinds": {".~tmpfile~": "dir"},
             "err": refused("index.html", ".~tmpfile~", "is not a regular file")},
            {"name": "own file left by a run that died", "args": ["-q"], "status": 0, "err": b"",
             "setup": lambda t: t.tree({".~tmpfile~": "x" * 100000}),
             "files": {"index.html": PAGE}},
        ])

    def test_takeover_never_writes_into_the_stale_file(self):
        # The stale file keeps its content: the page goes into a new file, so a second name of
        # the stale file made after the checks (a hard link) would still not receive the page.
        self.fresh()
        self.tree({".~tmpfile~": "stale"})
        with open(self.path(".~tmpfile~"), "rb") as stale:
            result = self.run_here("-q")
            self.assertEqual(result.status, 0, result)
            self.assertEqual(stale.read(), b"stale")
        self.assertNotIn(".~tmpfile~", os.listdir(self.dir))

    def test_runs_racing_to_take_over_a_stale_file(self):
        # Several runs find the same stale file at once: one page wins whole, the others stand
        # back, and nothing is left at the temporary name.
        self.fresh()
        page = self.run_here("-T", "T", "-").out
        env = dict(os.environ, LC_ALL="C")
        for n in range(20):
            with self.subTest(round=n):
                self.tree({".~tmpfile~": "stale %d" % n})
                procs = [subprocess.Popen([BIN, "-T", "T", "-q"], cwd=self.dir, env=env,
                                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.PIPE) for _ in range(4)]
                results = [(p.wait(60), p.stderr.read()) for p in procs]
                for p in procs:
                    p.stderr.close()
                for status, err in results:
                    if status != 0:
                        self.assertEqual((status, err), (1, b"another run is writing index.html\n"))
                self.assertIn(0, [status for status, _ in results])
                files = read_tree(self.dir)
                self.assertNotIn(".~tmpfile~", files)
                self.assertEqual(files["index.html"], page)

    def test_temporary_file_has_the_final_mode_before_it_holds_a_byte(self):
        # The run is killed at its first write (with -q nothing else is written), so the
        # temporary file stays as it was before the page went in.
        self.need_strace()
        with open(BIN, "rb") as f:
            if b"__tsan_init" in f.read():
                self.skipTest("the ThreadSanitizer runtime writes before the program starts")
        # The umask may take bits away that the output has, or leave bits that it has not.
        for mode, mask in ((0o600, 0o022), (0o644, 0o077), (0o640, 0o000)):
            with self.subTest(mode=oct(mode), umask=oct(mask)):
                self.fresh()
                self.tree({"index.html": OLD_PAGE})
                os.chmod(self.path("index.html"), mode)
                result = run(["-q"], self.dir, preexec_fn=lambda: os.umask(mask),
                             prefix=strace_prefix(os.path.join(self.logdir, "log"),
                                                  "write:signal=SIGKILL"))
                self.assertIn(result.status, (-9, 137), result)
                st = os.stat(self.path(".~tmpfile~"))
                self.assertEqual((st.st_mode & 0o7777, st.st_size), (mode, 0))

    # -- what stands at the output name -----------------------------------------------------------

    def test_output_that_is_not_a_plain_file(self):
        def chain(t):
            os.mkdir(t.path("sub"))
            t.tree({"sub/real.out": OLD_PAGE})
            os.symlink("sub/hop", t.path("link.out"))
            os.symlink("real.out", t.path("sub/hop"))  # relative to sub

        def dangling(t):
            os.mkdir(t.path("sub"))
            os.symlink("sub/new.out", t.path("link.out"))

        def unix_socket(t):
            sock = socket.socket(socket.AF_UNIX)
            t.addCleanup(sock.close)
            sock.bind(t.path("sock"))

        self.table([
            {"name": "chain of symbolic links", "setup": chain, "args": ["-q", "-o", "link.out"],
             "status": 0, "err": b"",
             "files": {"sub/real.out": PAGE, "sub/real.out.bak": OLD_BYTES},
             "kinds": {"link.out": "link:sub/hop", "sub/hop": "link:real.out"}},
            {"name": "dangling symbolic link", "setup": dangling, "args": ["-q", "-o", "link.out"],
             "status": 0, "err": b"", "files": {"sub/new.out": PAGE},
             "kinds": {"link.out": "link:sub/new.out"}},
            {"name": "symbolic link loop",
             "setup": lambda t: os.symlink("loop.out", t.path("loop.out")),
             "args": ["-q", "-o", "loop.out"], "status": 1, "files": {},
             "err": b"loop.out: Too many levels of symbolic links\n"},
            {"name": "socket", "setup": unix_socket, "args": ["-q", "-o", "sock"], "status": 1,
             "err": b"sock: No such device or address\n", "files": {}, "kinds": {"sock": "sock"}},
            # A directory is refused before anything is written: no temporary file is left.
            {"name": "directory", "setup": lambda t: os.mkdir(t.path("out")),
             "args": ["-q", "-o", "out"], "status": 1, "files": {},
             "err": b"out: Is a directory\n", "kinds": {"out": "dir"}},
            {"name": "directory named with a slash", "setup": lambda t: os.mkdir(t.path("out")),
             "args": ["-q", "-o", "out/"], "status": 1, "files": {},
             "err": b"out/: Is a directory\n", "kinds": {"out": "dir"}},
            {"name": "link to a directory", "setup": lambda t: (
                os.mkdir(t.path("out")), os.symlink("out", t.path("link"))),
             "args": ["-q", "-o", "link"], "status": 1, "files": {},
             "err": b"out: Is a directory\n", "kinds": {"out": "dir", "link": "link:out"}},
        ])

    def test_character_devices_are_written_into(self):
        self.need_root()

        def devices(t):
            os.mknod(t.path("null"), 0o666 | stat.S_IFCHR, os.makedev(1, 3))
            os.mknod(t.path("full"), 0o666 | stat.S_IFCHR, os.makedev(1, 7))

        self.table([
            {"name": "null", "setup": devices, "args": ["-q", "-o", "null"], "status": 0,
             "err": b"", "files": {}, "kinds": {"null": "chr", "full": "chr"}},
            {"name": "link to a device", "args": ["-q", "-o", "link"], "status": 0, "err": b"",
             "setup": lambda t: (devices(t), os.symlink("null", t.path("link"))), "files": {},
             "kinds": {"null": "chr", "full": "chr", "link": "link:null"}},
            # A block device is left alone. Device number 0 is no device at all, so even a
            # faulty build that wrote into the node could not reach a disk.
            {"name": "block device", "args": ["-q", "-o", "blk"], "status": 1,
             "setup": lambda t: os.mknod(t.path("blk"), 0o600 | stat.S_IFBLK, os.makedev(0, 0)),
             "err": b"blk: is a block device; no page is written there\n", "files": {},
             "kinds": {"blk": "other"}},
            # A device that refuses the page shows that the page went to it, not beside it.
            {"name": "full", "setup": devices, "args": ["-q", "-o", "full"], "status": 1,
             "err": b"full: No space left on device\n", "files": {},
             "kinds": {"null": "chr", "full": "chr"}},
        ])

    def test_fifo_receives_the_page_like_tee_would_give_it(self):
        self.fresh()
        os.mkfifo(self.path("pipe"))
        page = self.run_here("-T", "T", "-").out
        got = []

        def read():
            with open(self.path("pipe"), "rb") as pipe:
                got.append(pipe.read())
        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        result = self.run_here("-T", "T", "-q", "-o", "pipe")
        reader.join(60)
        self.assertEqual((result.status, result.err), (0, b""))
        self.assertEqual(got, [page])
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.html", "pipe"])
        self.assertEqual(kind(self.path("pipe")), "fifo")

    def test_dev_stdout_is_standard_output(self):
        # Inside a private mount namespace with a /dev of its own, so that a faulty build can
        # only replace that one: /dev/stdout there is a file, or the usual link, to be left be.
        script = r"""
            set -e
            mount -t tmpfs brindlemap /dev
            case "$2" in
              file) printf sentinel > /dev/.new && mv /dev/.new /dev/stdout ;;
              link) ln -s /proc/self/fd/1 /dev/stdout ;;
            esac
            status=0
            "$3" -T T -o /dev/stdout > "$1/out.txt" 2> "$1/err.txt" || status=$?
            echo $status > "$1/status.txt"
            ls -a /dev > "$1/dev.txt"
            if [ "$2" = file ]; then cat /dev/stdout > "$1/content.txt"; fi
            """
        probe = subprocess.run(["unshare", "-m", "sh", "-c", "mount -t tmpfs brindlemap /dev"],
                               capture_output=True)
        if probe.returncode != 0:
            self.skipTest("no private mount namespace here")
        self.fresh()
        self.tree({"index.html": OLD_PAGE})
        reference = self.run_here("-T", "T", "-")
        work = tempfile.mkdtemp(prefix="brindlemap-ns-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", work]))
        for variant in ("file", "link"):
            with self.subTest(variant):
                proc = subprocess.run(["unshare", "-m", "sh", "-c", script, "sh", work, variant,
                                       BIN], cwd=self.dir, capture_output=True,
                                      env=dict(os.environ, LC_ALL="C"))
                self.assertEqual(proc.returncode, 0, proc)
                files = read_tree(work)
                self.assertEqual((files["status.txt"], files["err.txt"], files["out.txt"]),
                                 (b"0\n", reference.err, reference.out))
                self.assertEqual(files["dev.txt"], b".\n..\nstdout\n")
                if variant == "file":
                    self.assertEqual(files["content.txt"], b"sentinel")
                self.assertEqual(read_tree(self.dir), {"a.html": DOC.encode(), "index.html": OLD_BYTES})

    # -- the backup: made, or the output is not replaced ------------------------------------------

    def test_backup_that_cannot_be_made_keeps_the_output(self):
        def immutable(t):
            t.need_root()
            t.tree({"index.html": OLD_PAGE, "index.html.bak": "older"})
            if subprocess.run(["chattr", "+i", t.path("index.html.bak")],
                              capture_output=True).returncode != 0:
                t.skipTest("chattr +i is not supported here")
            t.addCleanup(subprocess.run, ["chattr", "-i", t.path("index.html.bak")],
                         capture_output=True)

        def foreign_in_sticky(t):
            # Another user's backup in a shared sticky directory may not be replaced by us.
            t.need_root()
            os.chmod(t.dir, 0o1777)
            t.tree({"out": OLD_PAGE, "out.bak": "older"})
            for name in ("a.html", "out"):
                os.chown(t.path(name), NOBODY, NOBODY)

        old = {"index.html": OLD_BYTES, "index.html.bak": b"older", ".~tmpfile~": PAGE}
        self.table([
            {"name": "name too long", "setup": lambda t: t.tree({LONG: OLD_PAGE}),
             "args": ["-q", "-o", LONG], "status": 1,
             "files": {LONG: OLD_BYTES, ".~tmpfile~": PAGE},
             "err": (LONG + ".bak: File name too long\n").encode() + LEFT},
            {"name": "directory at the backup name",
             "setup": lambda t: (t.tree({"index.html": OLD_PAGE}), os.mkdir(t.path("index.html.bak"))),
             "args": ["-q"], "status": 1, "files": {"index.html": OLD_BYTES, ".~tmpfile~": PAGE},
             "kinds": {"index.html.bak": "dir"},
             "err": b"index.html.bak: Is a directory\n" + LEFT},
            {"name": "immutable backup", "setup": immutable, "args": ["-q"], "status": 1,
             "files": old, "err": b"index.html.bak: Operation not permitted\n" + LEFT},
            {"name": "another user's backup in a sticky directory", "setup": foreign_in_sticky,
             "args": ["-q", "-o", "out"], "preexec": as_nobody, "status": 1,
             "files": {"out": OLD_BYTES, "out.bak": b"older", ".~tmpfile~": PAGE},
             "err": b"out.bak: Operation not permitted\n" + LEFT},
        ])

    def test_failing_link_or_rename(self):
        self.need_strace()
        setup = lambda t: t.tree({"index.html": OLD_PAGE, "index.html.bak": "older"})  # noqa: E731
        self.table([
            # A file system without hard links: the backup is a copy.
            {"name": "no hard links", "setup": setup, "args": ["-q"],
             "inject": ["link,linkat:error=EPERM"], "status": 0, "err": b"",
             "files": {"index.html": PAGE, "index.html.bak": OLD_BYTES}},
            {"name": "link fails", "setup": setup, "args": ["-q"],
             "inject": ["link,linkat:error=EIO"], "status": 1,
             "files": {"index.html": OLD_BYTES, "index.html.bak": b"older", ".~tmpfile~": PAGE},
             "err": b"index.html.bak: Input/output error\n" + LEFT},
            {"name": "copy fails too", "setup": setup, "args": ["-q"],
             "inject": ["link,linkat:error=EPERM", "fsync:error=EIO:when=2"], "status": 1,
             "files": {"index.html": OLD_BYTES, "index.html.bak": b"older", ".~tmpfile~": PAGE},
             "err": b"index.html.bak: Input/output error\n" + LEFT},
            {"name": "backup rename fails", "setup": setup, "args": ["-q"],
             "inject": ["rename,renameat,renameat2:error=EIO:when=1"], "status": 1,
             "files": {"index.html": OLD_BYTES, "index.html.bak": b"older", ".~tmpfile~": PAGE},
             "err": b"index.html.bak: Input/output error\n" + LEFT},
            # A run killed between its two renames leaves the page and its backup one file.
            {"name": "the backup is the page itself", "setup": lambda t: (
                setup(t), os.remove(t.path("index.html.bak")),
                os.link(t.path("index.html"), t.path("index.html.bak"))), "args": ["-q"],
             "status": 0, "err": b"", "files": {"index.html": PAGE, "index.html.bak": OLD_BYTES},
             "kinds": {".~tmpbak~": None}},
            # The backup is already the new one when the page cannot follow it.
            {"name": "page rename fails", "setup": setup, "args": ["-q"],
             "inject": ["rename,renameat,renameat2:error=EIO:when=2"], "status": 1,
             "files": {"index.html": OLD_BYTES, "index.html.bak": OLD_BYTES, ".~tmpfile~": PAGE},
             "err": b"index.html: Input/output error\n" + LEFT},
        ])

    def test_every_failed_sync_is_an_error(self):
        # Each sync of a clean run in turn fails, in a tree run (pages synced together, each
        # directory once) and for a single page: the run ends 1 and says what failed; each page
        # is its old or its new page whole, and one in place says it may not be on disk.
        self.need_strace()
        dirs = ("", "a/", "a/b/")

        def fresh_tree():
            self.fresh()
            self.tree({d + "x.html": DOC for d in dirs})
            self.tree({d + "index.html": OLD_PAGE for d in dirs})

        # One thread: strace counts the calls of each thread apart.
        for args in (["-q", "-r", "-j1"], ["-q"]):
            fresh_tree()
            log = os.path.join(self.logdir, "count")
            self.assertEqual(run(args, self.dir, prefix=strace_prefix(log) + [
                "-e", "trace=fsync,fdatasync"]).status, 0)
            with open(log) as f:
                count = sum(1 for line in f if "(" in line and "resumed" not in line)
            new = read_tree(self.dir)
            self.assertGreaterEqual(count, 2)
            for when in range(1, count + 1):
                with self.subTest(args=args, when=when):
                    fresh_tree()
                    result = run(args, self.dir, prefix=strace_prefix(
                        os.path.join(self.logdir, "log"), "fsync,fdatasync:error=EIO:when=%d" % when))
                    self.assertEqual(result.status, 1, result)
                    self.assertIn(b": Input/output error\n", result.err)
                    files = read_tree(self.dir)
                    self.assertEqual([n for n in files if "~" in n], [], result.err)
                    pages = dirs if "-r" in args else ("",)
                    placed = [d for d in pages if files[d + "index.html"] == new[d + "index.html"]]
                    for d in pages:
                        self.assertIn(files[d + "index.html"], (OLD_BYTES, new[d + "index.html"]))
                    if b"\n.brindlemap-cache: " in result.err:
                        # The read cache is written last, once every page is in place, and
                        # says which of its own steps failed.
                        self.assertEqual(len(placed), len(pages), result.err)
                        self.assertRegex(result.err, rb"\n\.brindlemap-cache: (in place, but not "
                                         rb"known to be on disk|not replaced: its new content "
                                         rb"could not be written)\n$")
                    elif len(placed) == len(pages):
                        self.assertIn(b"index.html: in place, but not known to be on disk\n",
                                      result.err)
                    else:
                        self.assertIn(b"index.html: not replaced: its new content could not be "
                                      b"written\n", result.err)

    def test_the_search_index_leaves_nothing_stray(self):
        # The index goes through a page file: ended by SIGTERM at any of its steps (its write, its
        # sync, the sync of its directory) the run leaves no temporary file, and the old index
        # whole or the new one; an index an earlier version left under a temporary name of
        # mkstemp's goes at the next run.
        self.need_strace()
        # Without the read cache: whether it is written again depends on how soon after the
        # last run a document changed (the racy rule), and so would the count of the calls.
        args = ["-q", "-r", "-j1", "--layout=modern", "-f", "--no-cache"]

        def fresh_tree():
            self.fresh()
            self.tree({"a/x.html": DOC, "b/y.html": DOC})
            self.assertEqual(run(args, self.dir).status, 0)
            self.tree({"a/x.html": DOC.replace("<title>A", "<title>Changed")})

        fresh_tree()
        old = read_tree(self.dir)["search-index.js"]
        self.assertEqual(run(args, self.dir).status, 0)
        new = read_tree(self.dir)["search-index.js"]
        self.assertNotEqual(old, new)
        log = os.path.join(self.logdir, "count")
        fresh_tree()
        self.assertEqual(run(args, self.dir, prefix=strace_prefix(log) + [
            "-e", "trace=fsync,write"]).status, 0)
        with open(log) as f:
            lines = [line.split("(")[0].split() for line in f if "(" in line]
        # strace counts an injection's calls per thread: those of the run's first thread, which
        # writes the files (a sanitizer build's own threads write too).
        calls = [words[-1] for words in lines if words[0] == lines[0][0]]
        # The index is written last: its write, its sync and its directory's sync.
        last = {call: calls.count(call) for call in ("write", "fsync")}
        for call, when in (("write", last["write"]), ("fsync", last["fsync"] - 1),
                           ("fsync", last["fsync"])):
            with self.subTest(call=call, when=when):
                fresh_tree()
                result = run(args, self.dir, prefix=strace_prefix(
                    os.path.join(self.logdir, "log"), "%s:signal=SIGTERM:when=%d" % (call, when)))
                self.assertEqual(result.status, -15, result)
                names = os.listdir(self.dir)
                self.assertEqual([n for n in names if "~" in n or n.startswith("search-index.js.")],
                                 [], result)
                self.assertIn(read_tree(self.dir)["search-index.js"], (old, new))
        fresh_tree()
        stale = self.path("search-index.js.Ab12Cd")
        with open(stale, "wb") as f:
            f.write(old)
        self.tree({"search-index.js.Mine12": "kept"})
        self.assertEqual(run(args, self.dir).status, 0)
        self.assertFalse(os.path.exists(stale))
        self.assertTrue(os.path.exists(self.path("search-index.js.Mine12")))

    def test_killed_while_replacing_the_backup(self):
        # At every step of the replacement the backup name holds the previous or the new backup
        # and the output name the previous or the new page.
        self.need_strace()
        for call in ("unlink,unlinkat", "link,linkat", "rename,renameat,renameat2"):
            for when in (1, 2):
                with self.subTest(call=call, when=when):
                    self.fresh()
                    self.tree({"index.html": OLD_PAGE, "index.html.bak": "older"})
                    page = self.run_here("-T", "T", "-").out
                    result = run(["-T", "T", "-q"], self.dir, prefix=strace_prefix(
                        os.path.join(self.logdir, "log"), "%s:signal=SIGKILL:when=%d" % (call, when)))
                    files = read_tree(self.dir)
                    self.assertIn(files.get("index.html"), (OLD_BYTES, page), result)
                    self.assertIn(files.get("index.html.bak"), (b"older", OLD_BYTES), result)
                    if files["index.html"] == page:
                        self.assertEqual(files["index.html.bak"], OLD_BYTES)

    def test_killed_tree_run_leaves_every_page_old_or_new_whole(self):
        # A tree run puts many pages in place; killed at any step of that, each directory's page
        # is its previous or its new page whole, and its backup the previous or the new backup.
        # A run ended by SIGTERM removes its temporary files, whatever it had written so far.
        self.need_strace()
        dirs = ("", "a/", "a/b/", "c/")

        def fresh_tree():
            self.fresh()
            files = {}
            for d in dirs:
                files.update({d + "index.html": OLD_PAGE, d + "index.html.bak": "older",
                              d + "x.html": DOC})
            self.tree(files)

        fresh_tree()
        self.assertEqual(run(["-T", "T", "-q", "-r"], self.dir).status, 0)
        new = {d: read_tree(self.dir)[d + "index.html"] for d in dirs}
        self.assertNotIn(OLD_BYTES, new.values())
        log = os.path.join(self.logdir, "log")
        for call in ("fsync,fdatasync,syncfs", "link,linkat", "rename,renameat,renameat2",
                     "unlink,unlinkat"):
            for when in (1, 2, 3, 5, 8):
                for sig in ("SIGKILL", "SIGTERM"):
                    with self.subTest(call=call, when=when, signal=sig):
                        fresh_tree()
                        result = run(["-T", "T", "-q", "-r"], self.dir, prefix=strace_prefix(
                            log, "%s:signal=%s:when=%d" % (call, sig, when)))
                        files = read_tree(self.dir)
                        for d in dirs:
                            page, backup = files.get(d + "index.html"), files.get(d + "index.html.bak")
                            self.assertIn(page, (OLD_BYTES, new[d]), (d, result))
                            self.assertIn(backup, (b"older", OLD_BYTES), (d, result))
                            if page == new[d]:
                                self.assertEqual(backup, OLD_BYTES, (d, result))
                        if sig == "SIGTERM":
                            self.assertEqual([n for n in files if n.endswith(".~tmpfile~")], [],
                                             result)

    def test_killed_tree_run_while_later_folders_are_read(self):
        # Under a limit of open files that holds a few dozen pages in a batch, a tree of 60
        # folders puts its first pages in place while the pool still reads the later folders and
        # formats their pages; killed at any of those steps (a page's rename, a sync, a later
        # document's read), each page is its previous or its new page whole, and SIGTERM leaves
        # no temporary file.
        self.need_strace()
        dirs = ["f%02d/" % n for n in range(60)]
        hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]

        def limit():
            resource.setrlimit(resource.RLIMIT_NOFILE, (min(200, hard), hard))

        def fresh_tree():
            self.fresh()
            files = {}
            for d in dirs:
                files.update({d + "index.html": OLD_PAGE, d + "x.html": DOC, d + "y.html": DOC})
            self.tree(files)

        fresh_tree()
        self.assertEqual(run(["-T", "T", "-q", "-r"], self.dir, preexec_fn=limit).status, 0)
        new = {d: read_tree(self.dir)[d + "index.html"] for d in dirs}
        log = os.path.join(self.logdir, "log")
        # A count is per thread: the syncs are shared out among the threads, the renames are
        # the calling thread's (two a page), and so are the reads of the pages it checks.
        for call, when in (("rename,renameat,renameat2", 30), ("fsync,fdatasync", 3),
                           ("read", 70)):
            for sig in ("SIGKILL", "SIGTERM"):
                with self.subTest(call=call, when=when, signal=sig):
                    fresh_tree()
                    result = run(["-T", "T", "-q", "-r"], self.dir, preexec_fn=limit,
                                 prefix=strace_prefix(log, "%s:signal=%s:when=%d" % (call, sig, when)))
                    self.assertEqual(result.status, -getattr(signal, sig), result)
                    files = read_tree(self.dir)
                    written = [d for d in dirs if files.get(d + "index.html") == new[d]]
                    for d in dirs:
                        self.assertIn(files.get(d + "index.html"), (OLD_BYTES, new[d]), (d, result))
                    # Killed in the middle: some pages are in place, the later ones not yet.
                    if call.startswith("rename"):
                        self.assertTrue(0 < len(written) < len(dirs), (written, result))
                    if sig == "SIGTERM":
                        self.assertEqual([n for n in files if "~tmp" in n], [], result)

    # -- several outputs of one run land together -------------------------------------------------

    SEVERAL = ["--format=html,json,atom", "--base-url=https://example.org/", "-f", "-q"]
    OUTPUTS = ("index.json", "feed.atom", "index.html")
    # The feed says when it was made: runs compared with each other make it at one time.
    CLOCK = {"SOURCE_DATE_EPOCH": "1750000000", "TZ": "UTC"}

    def several_outputs(self):
        """The three outputs of a first run (with their backups after a second), then a.html
        changed so that the next run's outputs differ. Returns (the files as they are, the
        files a clean run makes from here)."""
        self.fresh()
        for _ in range(2):
            self.assertEqual(run(self.SEVERAL, self.dir, env=self.CLOCK).status, 0)
        self.tree({"a.html": DOC.replace("<title>A", "<title>A, changed")})
        # The feed dates its entry by the document's time: the restored copy below gets the
        # same time, or a run a second later would not give the outputs compared against.
        os.utime(self.path("a.html"), (1750000000, 1750000000))
        before = read_tree(self.dir)
        self.assertEqual(run(self.SEVERAL, self.dir, env=self.CLOCK).status, 0)
        after = read_tree(self.dir)
        for name, data in before.items():
            os.remove(self.path(name)) if name not in ("a.html",) else None
        self.tree({name: data for name, data in before.items()})
        os.utime(self.path("a.html"), (1750000000, 1750000000))
        for name in after:
            if name not in before:
                os.remove(self.path(name))
        self.assertEqual(read_tree(self.dir), before)
        return before, after

    def temporaries(self):
        """The temporary files of the outputs a clean run of SEVERAL creates, by name (the read
        cache's, written once they are in place, left out)."""
        log = os.path.join(self.logdir, "count")
        self.assertEqual(run(self.SEVERAL, self.dir, env=self.CLOCK, prefix=strace_prefix(log) + [
            "-e", "trace=openat"]).status, 0)
        with open(log) as f:
            found = set(re.findall(r'openat\(\d+, "([^"]*~)", [^)]*O_CREAT', f.read()))
        return sorted(found - {".~tmpcache~"})

    def test_several_outputs_are_refused_before_any_is_written(self):
        def directory(t):
            os.remove(t.path("index.html"))
            os.mkdir(t.path("index.html"))

        def foreign_link(t):
            t.need_root()
            os.chmod(t.dir, 0o1777)
            os.remove(t.path("feed.atom"))
            os.symlink("index.json", t.path("feed.atom"))
            os.lchown(t.path("feed.atom"), NOBODY, NOBODY)

        def taken_original(t):
            t.tree({"index.html": "<p>by hand</p>", "index.html.orig": "something else"})

        for name, spoil in (("a directory at the last output's name", directory),
                            ("another user's link at a later output's name", foreign_link),
                            ("a taken .orig of the last output", taken_original)):
            with self.subTest(name):
                self.several_outputs()
                spoil(self)
                before = read_tree(self.dir)
                kinds = {n: kind(self.path(n)) for n in os.listdir(self.dir)}
                result = run(self.SEVERAL, self.dir, env=self.CLOCK)
                self.assertEqual(result.status, 1, result)
                self.assertEqual(read_tree(self.dir), before, result.err)
                self.assertEqual({n: kind(self.path(n)) for n in os.listdir(self.dir)}, kinds)

    def test_a_failed_write_or_sync_of_any_output_replaces_none(self):
        # The write and the sync of each output's temporary file in turn fail (strace -P aims at
        # the one file, whichever thread syncs it): every output then stays old, with its
        # backup, and the message names an output. The sync of their directory, once all are in
        # place, fails after the last rename: all are new and the run says they may not be on
        # disk.
        self.need_strace()
        self.several_outputs()
        temporaries = self.temporaries()
        self.assertEqual(len(temporaries), 3, temporaries)
        cases = [(t, call, error) for t in temporaries for call, error in (
            ("write", "ENOSPC"), ("write", "EIO"), ("fsync", "EIO"), ("fsync", "ENOSPC"))]
        cases.append((".", "fsync", "EIO"))
        for target, call, error in cases:
            with self.subTest(target=target, call=call, error=error):
                before, after = self.several_outputs()
                prefix = strace_prefix(os.path.join(self.logdir, "log"),
                                       "%s:error=%s" % (call, error))
                prefix[1:1] = ["-P", os.path.normpath(self.path(target))]
                result = run(self.SEVERAL, self.dir, env=self.CLOCK, prefix=prefix)
                self.assertEqual(result.status, 1, result)
                files = read_tree(self.dir)
                self.assertEqual([n for n in files if "~" in n], [], result.err)
                if target == ".":
                    self.assertEqual(files, after, result.err)
                    self.assertIn(b"not known to be on disk", result.err)
                else:
                    self.assertEqual(files, before, result.err)
                    self.assertTrue(any(o.encode() in result.err for o in self.OUTPUTS),
                                    result.err)

    def test_what_a_killed_run_of_several_outputs_left_goes_at_the_next_run(self):
        # Killed with every temporary file written: the next run, of one output or of several,
        # takes over or removes each of them, and leaves none behind.
        self.need_strace()
        for following in (["-f", "-q"], self.SEVERAL):
            with self.subTest(following=following):
                self.several_outputs()
                run(self.SEVERAL, self.dir, env=self.CLOCK, prefix=strace_prefix(
                    os.path.join(self.logdir, "log"), "fsync,fdatasync:signal=SIGKILL"))
                self.assertGreaterEqual(len([n for n in os.listdir(self.dir) if "~" in n]), 2)
                result = run(following, self.dir)
                self.assertEqual((result.status, result.err), (0, b""))
                self.assertEqual([n for n in os.listdir(self.dir) if "~" in n], [])

    # -- the listing: one that fails is an error, never an empty or a shorter list ----------------

    def test_listing_that_fails_writes_nothing(self):
        def unlistable(t):
            # chmod 300: the user may write and search the directory but not list it.
            t.need_nobody()
            t.tree(OLD)
            os.chown(t.dir, NOBODY, NOBODY)
            os.chmod(t.dir, 0o300)

        def empty(t):
            os.remove(t.path("a.html"))
            t.tree({"notes.txt": "n"})

        def traced(t):
            t.need_strace()
            t.tree(OLD)

        kept = {name: data.encode() for name, data in OLD.items()}
        failing = [{"name": "getdents64 fails " + when, "setup": traced, "args": ["-q"],
                    "inject": ["getdents64:error=EIO:when=%d" % n], "status": 1,
                    "err": b"*.html: Input/output error\n", "files": kept}
                   for n, when in ((1, "at once"), (2, "after the first entries"))]
        self.table(failing + [
            {"name": "directory that cannot be listed", "setup": unlistable, "args": ["-q"],
             "preexec": as_nobody, "status": 1, "err": b"*.html: Permission denied\n",
             "files": kept},
            {"name": "empty directory that lists fine", "setup": empty, "args": ["-q"],
             "status": 0, "err": b"*.html: No such file or directory\n",
             "files": {"a.html": None, "notes.txt": b"n", "index.html": PAGE}},
        ])

    # -- memory: running out ends the run before anything is replaced ----------------------------

    def test_memory_that_runs_out_ends_the_run(self):
        # Each fixture runs under address-space limits from the least the program starts with
        # to the least it completes with: every run either completes with the whole page, or
        # ends with status 2 and one message, leaving the page, its backup and no temporary
        # file. 20,000 empty documents show the truncated lists of far larger directories, and
        # 8 MB the fate of longer titles and descriptions.
        if sanitized():
            self.skipTest("a sanitizer build needs more address space than any limit here")
        big = b"t" * (8 << 20)

        def many(t):
            for n in range(20000):
                os.close(os.open(t.path("d%05d.html" % n), os.O_CREAT | os.O_WRONLY, 0o644))

        fixtures = [
            ("20,000 documents", [], many),
            ("an 8 MB title", [], lambda t: t.tree({"big.html": b"<title>" + big + b"</title>"})),
            ("an 8 MB description shown with -m", ["-m"], lambda t: t.tree(
                {"big.html": b'<meta name="description" content="|_' + big + b'_|">'})),
        ]
        for name, args, setup in fixtures:
            with self.subTest(name):
                self.fresh()
                setup(self)
                page = self.run_here("-T", "T", *args, "-").out
                statuses = self.limits_sweep(["-T", "T", "-q"] + args, page)
                self.assertEqual(sorted(set(statuses)), [0, 2], statuses)

    def limits_sweep(self, args, page):
        """Runs args under limits found by bisection and spread below the least that completes,
        checks each outcome, and returns the exit statuses."""
        ended = {b"%s: out of memory\n" % BIN.encode(),
                 b"fatal error - scanner input buffer overflow\n"}
        statuses = []

        def attempt(kb):
            self.tree(OLD)
            limit = kb << 10
            result = run(args, self.dir, preexec_fn=lambda: resource.setrlimit(
                resource.RLIMIT_AS, (limit, limit)))
            got = {}
            for name in ("index.html", "index.html.bak", ".~tmpfile~"):
                if os.path.lexists(self.path(name)):
                    with open(self.path(name), "rb") as f:
                        got[name] = f.read()
                else:
                    got[name] = None
            # The files are compared by digest: a diff of megabytes of page would take minutes.
            seen = {name: digest(content) for name, content in got.items()}
            if result.status == 0:
                self.assertEqual((result.err, seen), (b"", {
                    "index.html": digest(page), "index.html.bak": digest(OLD_BYTES),
                    ".~tmpfile~": None}), kb)
            else:
                self.assertEqual(result.status, 2, (kb, result.status, result.err[:2000]))
                self.assertIn(result.err, ended, kb)
                self.assertEqual(seen, {"index.html": digest(OLD_BYTES),
                                        "index.html.bak": digest(b"older"),
                                        ".~tmpfile~": None}, kb)
            statuses.append(result.status)
            return result.status == 0

        def least(works, low, high):
            while high - low > 64:
                middle = (low + high) // 2
                low, high = (low, middle) if works(middle) else (middle, high)
            return high

        starts = least(lambda kb: run(["-V"], self.dir, preexec_fn=lambda: resource.setrlimit(
            resource.RLIMIT_AS, (kb << 10, kb << 10))).status == 0, 1 << 10, 256 << 10)
        completes = least(attempt, starts, 256 << 10)
        for step in range(8):
            attempt(starts + (completes - starts) * step // 8)
        return statuses

    # -- messages: control bytes shown, never sent to the terminal --------------------------------

    def test_control_bytes_in_messages_are_shown_visibly(self):
        trap = "x\x1b]0;owned\x07\n.html"  # retitles a terminal, then starts a fake line
        self.fresh()
        os.mkdir(self.path(trap))
        self.tree({"t.tmpl": "<!insert credits \x1b[2J>"})
        for args, err in (
                (["-q", "-"], b"x\\x1b]0;owned\\x07\\x0a.html: Is a directory\n"),
                (["-q", "-t", "t.tmpl", "-"], b"x\\x1b]0;owned\\x07\\x0a.html: Is a directory\n"
                 b'strange tag arg: "\\x1b[2J"\n'),
                (["-q", "-o", "no\x01dir/out.html"], b"x\\x1b]0;owned\\x07\\x0a.html: Is a directory\n"
                 b"%s: Could not open temp file no\\x01dir/out.html!\n"
                 b"no\\x01dir/.~tmpfile~: No such file or directory\n"
                 b"no\\x01dir: the output's directory does not exist\n" % BIN.encode())):
            with self.subTest(args=args):
                result = self.run_here(*args)
                self.assertEqual(result.err, err)
                # The page links the name as it is.
                if result.status == 0 and "-t" not in args:
                    self.assertIn(trap.encode(), result.out)

    # -- the page itself is never listed, whatever name it was given -----------------------------

    def test_output_named_any_way_is_never_listed(self):
        for name in ("./out.html", "sub/../out.html", "ABSOLUTE"):
            with self.subTest(name):
                self.fresh()
                os.mkdir(self.path("sub"))
                page = self.run_here("-T", "T", "-").out
                output = self.path("out.html") if name == "ABSOLUTE" else name
                for _ in range(2):  # the second run finds the first one's page
                    result = self.run_here("-T", "T", "-q", "-o", output)
                    self.assertEqual((result.status, result.err), (0, b""))
                self.assertEqual(read_tree(self.dir)["out.html"], page)


if __name__ == "__main__":
    unittest.main()
