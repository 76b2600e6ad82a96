"""Faults and load: huge directories and documents, odd names, no permission, full disks,
closed standard streams and signals while the page is being written."""

import errno
import os
import re
import resource
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from e2e_util import BIN, E2ETest, OLD_BYTES, OLD_PAGE, QUESTION_HINT, environment

ABORT = b"abort!\n\t -- mayday, mayday, going down in flames! -- \n\n"
NOBODY = 65534


def links(page):
    """The link targets of a page's list items (unnumbered style), in page order."""
    return re.findall(rb'\t<li><a href="([^"]*)">', page)


def as_nobody():
    """A preexec_fn that drops root to an unprivileged user, so that permissions apply, or None
    when the tests already run unprivileged."""
    if os.geteuid() != 0:
        return None

    def drop():
        os.setgroups([])
        os.setgid(NOBODY)
        os.setuid(NOBODY)
    return drop


class Faults(E2ETest):
    def setUp(self):
        super().setUp()
        # The unprivileged user must be able to reach the test directory.
        os.chmod(self.dir, 0o755)

    def path(self, name):
        return os.path.join(self.dir, name)

    def page(self, *args):
        """The page a run with these arguments writes, as it comes out on standard output."""
        result = self.run_here(*args, "-")
        self.assertEqual(result.status, 0, result)
        return result.out

    def assertUnchanged(self, before):
        self.assertEqual(self.files(), before)

    # -- load ------------------------------------------------------------------------------------

    def test_directory_of_a_hundred_thousand_documents(self):
        count = 100_000
        names = [b"d%06d.html" % i for i in range(count)]
        for i, name in enumerate(names):
            fd = os.open(os.path.join(self.dir.encode(), name), os.O_WRONLY | os.O_CREAT, 0o644)
            os.write(fd, b'<title>T%d</title><meta name="author" content="A">\n' % i)
            os.close(fd)
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            proc = subprocess.Popen([BIN, "-q"], cwd=self.dir, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=err, env=environment())
            _, status, usage = os.wait4(proc.pid, 0)
            proc.returncode = os.waitstatus_to_exitcode(status)
            err.seek(0)
            self.assertEqual(proc.returncode, 0, err.read())
        # ru_maxrss is in kilobytes on Linux.
        print(f"\npeak resident size for {count} documents: {usage.ru_maxrss} KiB "
              f"({usage.ru_maxrss / 1024:.1f} MiB), {usage.ru_utime + usage.ru_stime:.2f} s CPU",
              file=sys.stderr)
        with open(self.path("index.html"), "rb") as f:
            page = f.read()
        self.assertEqual(sorted(links(page)), names)
        self.assertIn(b'<a href="d099999.html">T99999</a>', page)

    def test_document_of_200_megabytes(self):
        size = 200 * 1024 * 1024
        # A sparse file of NUL bytes with its title at the very end.
        with open(self.path("sparse.html"), "wb") as f:
            f.truncate(size)
            f.seek(size - 64)
            f.write(b"<title>Sparse</title>")
        # Real markup throughout (meta tags without content give no pair), the description at
        # the very end: the scan must read all of it.
        block = b'<p>filler <b>text</b> &amp; "quoted" <meta name="x"> more</p>\n' * 16384
        with open(self.path("real.html"), "wb") as f:
            f.write(b"<title>Real</title>\n")
            while f.tell() < size:
                f.write(block)
            f.write(b'<meta name="description" content="Big">\n')
        result = self.run_here("-q", "-m", "-")
        self.assertEqual(result.status, 0, result)
        self.assertEqual(result.err, b"")
        self.assertEqual(sorted(links(result.out)), [b"real.html", b"sparse.html"])
        # Without a description the link falls back to the title.
        self.assertIn(b'<a href="sparse.html">Sparse</a>', result.out)
        self.assertIn(b'<a href="real.html">Big</a>', result.out)

    # -- bad input -------------------------------------------------------------------------------

    def test_names_that_are_not_readable_documents(self):
        self.tree({"good.html": "<title>Good</title>", "secret.html": "<title>Secret</title>"})
        os.chmod(self.path("secret.html"), 0)
        os.mkdir(self.path("dir.html"))
        os.mkfifo(self.path("fifo.html"))
        with socket.socket(socket.AF_UNIX) as s:
            s.bind(self.path("sock.html"))
        os.symlink("nowhere", self.path("gone.html"))
        os.symlink("loop.html", self.path("loop.html"))
        if os.geteuid() == 0:
            os.chown(self.dir, NOBODY, NOBODY)
            # The links are the running user's own: another user's would not be followed.
            for link in ("gone.html", "loop.html"):
                os.lchown(self.path(link), NOBODY, NOBODY)
        result = self.run_here("-q", preexec_fn=as_nobody(), timeout=20)
        self.assertEqual(result.status, 0, result)
        # One report per name, none of them read: a FIFO has no writer and would block.
        reports = {
            b"dir.html": b"Is a directory",
            b"fifo.html": b"No such device or address",
            b"gone.html": b"No such file or directory",
            b"loop.html": b"Too many levels of symbolic links",
            b"secret.html": b"Permission denied",
            b"sock.html": b"No such device or address",
        }
        self.assertEqual(sorted(result.err.splitlines()),
                         [b"%s: %s" % item for item in sorted(reports.items())])
        odd = sorted(reports)
        with open(self.path("index.html"), "rb") as f:
            page = f.read()
        self.assertEqual(sorted(links(page)), sorted(odd + [b"good.html"]))
        self.assertIn(b'<a href="good.html">Good</a>', page)
        for name in odd:
            self.assertIn(b'<a href="%s">%s</a>' % (name, name), page)

    # -- permissions and failed writes -----------------------------------------------------------

    def test_output_directory_without_write_permission(self):
        self.tree({"a.html": "<title>A</title>", "out/old.html": OLD_PAGE})
        os.chmod(self.path("out"), 0o555)
        before = self.files()
        for output in ("index.html", "out/old.html"):
            with self.subTest(output=output):
                result = self.run_here("-f", "-o", output, preexec_fn=as_nobody())
                self.assertEqual(result.status, 1, result)
                temporary = os.path.join(os.path.dirname(output), ".~tmpfile~")
                directory = os.path.dirname(output) or "."
                self.assertEqual(result.err, b"%s: Could not open temp file %s!\n"
                                 b"%s: Permission denied\n"
                                 b"%s: the output's directory cannot be written: "
                                 b"Permission denied\n"
                                 % (BIN.encode(), output.encode(), temporary.encode(),
                                    directory.encode()))
                self.assertUnchanged(before)

    def test_disk_full_while_writing(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a small file system needs root")
        mount = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k,mode=0755", "tmpfs",
                                self.dir], capture_output=True)
        if mount.returncode != 0:
            self.skipTest(f"cannot mount a small file system here: {mount.stderr.decode()}")
        self.addCleanup(subprocess.run, ["umount", "-l", self.dir])
        self.tree({"a.html": "<title>%s</title>" % ("A" * 3000), "index.html": OLD_PAGE,
                   "index.html.bak": "older"})
        fd = os.open(self.path("ballast"), os.O_WRONLY | os.O_CREAT)
        try:
            while os.write(fd, b"\0" * 4096) > 0:
                pass
        except OSError as e:
            self.assertEqual(e.errno, errno.ENOSPC)
        finally:
            os.close(fd)
        before = self.files()
        result = self.run_here("-f", "-q")
        self.assertEqual(result.status, 1, result)
        self.assertIn(b".~tmpfile~: No space left on device\n", result.err)
        self.assertUnchanged(before)

    def test_file_size_limit_while_writing(self):
        self.tree({"d%03d.html" % i: "<title>T%d</title>" % i for i in range(200)})
        self.tree({"index.html": OLD_PAGE, "index.html.bak": "older"})
        full = self.page("-q")
        before = self.files()
        limit = len(full) // 2

        # No SIGXFSZ handling here: the program itself must turn the signal into a failed write.
        def preexec():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        result = self.run_here("-f", "-q", preexec_fn=preexec)
        self.assertEqual(result.status, 1, result)
        self.assertIn(b".~tmpfile~: File too large\n", result.err)
        self.assertUnchanged(before)

    # -- the console -----------------------------------------------------------------------------

    def test_question_with_standard_input_closed(self):
        # (The end of input at the question is among the dialogue's own tests.) The old page
        # begins with an answer, which a file that took standard input's number would give.
        self.tree({"a.html": "<title>A</title>", "index.html": "yes\n"})
        before = self.files()
        result = self.run_here(stdin=None, preexec_fn=lambda: os.close(0))
        self.assertEqual(result.status, 1, result)
        self.assertEqual(result.err, b"\rHey --- a file called index.html already exists!\n"
                         b"It was not written by brindlemap: it will be kept as index.html.orig.\n"
                         + QUESTION_HINT + b"overwrite it? (yes|no|abort)  " + ABORT)
        self.assertEqual(result.out, b"")
        self.assertUnchanged(before)

    def test_closed_standard_streams_never_reach_the_page(self):
        self.tree({"d%d.html" % i: "<title>T%d</title>" % i for i in range(5)})
        want = self.page()
        for fd in (0, 1, 2):
            with self.subTest(closed=fd):
                result = self.run_here("-f", stdin=None, preexec_fn=lambda: os.close(fd))
                self.assertEqual(result.status, 0, result)
                with open(self.path("index.html"), "rb") as f:
                    self.assertEqual(f.read(), want)

    def test_console_gone_while_writing(self):
        # Standard error is a pipe nobody reads any more, as after quitting a pager.
        self.tree({"d%d.html" % i: "<title>T%d</title>" % i for i in range(5)})
        want = self.page()
        r, w = os.pipe()
        os.close(r)
        try:
            proc = subprocess.run([BIN, "-f"], cwd=self.dir, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=w, env=environment(),
                                  timeout=60)
        finally:
            os.close(w)
        self.assertEqual(proc.returncode, 0)
        files = self.files()
        self.assertEqual(files["index.html"], want)
        self.assertNotIn(".~tmpfile~", files)

    # -- signals ---------------------------------------------------------------------------------

    def slow_page_tree(self):
        """Documents and a template with many list tags, so writing the page takes a while."""
        self.tree({"d%03d.html" % i: "<title>T%d</title>" % i for i in range(300)})
        self.tree({"many.tpl": "<html>\n" + "<!insert list>\n" * 500 + "</html>\n",
                   "index.html": OLD_PAGE, "index.html.bak": "older"})

    def interrupted(self, sig, preexec_fn=None):
        """Starts a run and sends it sig once its temporary file exists; returns its exit code and
        standard error. A run that finished first is undone and tried again."""
        temporary = self.path(".~tmpfile~")
        for _ in range(5):
            proc = subprocess.Popen([BIN, "-f", "-q", "-t", "many.tpl"], cwd=self.dir,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, env=environment(),
                                    preexec_fn=preexec_fn)
            deadline = time.monotonic() + 60
            while not os.path.exists(temporary) and proc.poll() is None:
                self.assertLess(time.monotonic(), deadline, "the run never started writing")
                time.sleep(0.0005)
            if proc.poll() is None:
                proc.send_signal(sig)
                _, err = proc.communicate(timeout=60)
                return proc.returncode, err
            proc.communicate()
            os.replace(self.path("index.html.bak"), self.path("index.html"))
            self.tree({"index.html.bak": "older"})
        self.skipTest("every run finished before it could be interrupted")

    def test_signal_while_writing_leaves_output_as_it_was(self):
        self.slow_page_tree()
        before = self.files()
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                status, err = self.interrupted(sig)
                self.assertEqual(status, -sig, err)
                self.assertUnchanged(before)

    def test_ignored_hangup_does_not_end_the_run(self):
        # As under nohup: a hangup that the caller chose to ignore must not stop the run.
        self.slow_page_tree()
        want = self.page("-t", "many.tpl")
        status, err = self.interrupted(
            signal.SIGHUP, preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        self.assertEqual(status, 0, err)
        files = self.files()
        self.assertEqual(files["index.html"], want)
        self.assertEqual(files["index.html.bak"], OLD_BYTES)
        self.assertNotIn(".~tmpfile~", files)


if __name__ == "__main__":
    unittest.main()
