"""What a run does with the files at its output, temporary and backup names when they are not
what a careless run would expect: other users' files, links, devices, failing system calls."""

import os
import socket
import stat
import subprocess
import tempfile
import threading
import unittest

from e2e_util import BIN, E2ETest, OLD_BYTES, OLD_PAGE, can_trace, read_tree, run, strace_prefix

DOC = "<html><head><title>A</title></head><body>a</body></html>\n"
NOBODY = 65534
PAGE = object()  # stands for the page the run writes, in a table of expected files
LONG = "x" * 248 + ".out"  # fits in a name; with ".bak" it does not
LEFT = b"{bin}: the new page was left in .~tmpfile~\n"


def refused(output, temporary, why):
    return (b"{bin}: Could not open temp file %s!\n%s: %s; remove it and run again\n"
            % (output.encode(), temporary.encode(), why.encode()))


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

    def fresh(self):
        """Empties the scratch directory between the cases of a table."""
        subprocess.run(["chattr", "-R", "-i", self.dir], capture_output=True)
        for name in os.listdir(self.dir):
            subprocess.run(["rm", "-rf", self.path(name)], check=True)
        self.tree({"a.html": DOC})

    def scenario(self, case):
        """Sets up case["setup"], runs the program with case["args"] (under strace with
        case["inject"] rules), then compares the exit status, standard error with {bin} for the
        program's name, every regular file (PAGE for the page) and the kinds of case["kinds"]."""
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
            {"name": "directory", "setup": lambda t: os.mkdir(t.path("out")),
             "args": ["-q", "-o", "out"], "status": 1, "files": {".~tmpfile~": PAGE},
             "err": b"out: Is a directory\n" + LEFT},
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

        def as_nobody():
            os.setgroups([])
            os.setgid(NOBODY)
            os.setuid(NOBODY)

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
            # The backup is already the new one when the page cannot follow it.
            {"name": "page rename fails", "setup": setup, "args": ["-q"],
             "inject": ["rename,renameat,renameat2:error=EIO:when=2"], "status": 1,
             "files": {"index.html": OLD_BYTES, "index.html.bak": OLD_BYTES, ".~tmpfile~": PAGE},
             "err": b"index.html: Input/output error\n" + LEFT},
        ])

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


if __name__ == "__main__":
    unittest.main()
