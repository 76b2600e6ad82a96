"""Document collection: the listing report, names that cannot be read, fatal scan errors, dots."""

import os
import resource
import socket
import stat
import unittest

from e2e_util import E2ETest, sanitized

DOC = "<html><head><title>A</title></head><body>a</body></html>\n"
NOBODY = 65534


def as_nobody():
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)


class Collect(E2ETest):
    def nobody(self):
        """A preexec_fn that runs the program as an unprivileged user, or None when already one."""
        if os.geteuid() != 0:
            return None
        os.chmod(self.dir, 0o755)
        try:
            self.run_here("-h", preexec_fn=as_nobody)
        except PermissionError:
            self.skipTest("the program cannot be run as an unprivileged user from where it is")
        return as_nobody

    def test_no_match_reports_the_pattern_and_the_run_goes_on(self):
        self.tree({"readme.txt": "x", ".hidden.html": DOC, "page.htm": DOC})
        result = self.run_here("-q", "-")
        self.assertEqual(result.status, 0, result)
        self.assertEqual(result.err, b"*.html: No such file or directory\n")

    def test_names_that_are_not_regular_files_are_reported_and_never_block(self):
        self.tree({"a.html": DOC, "z.html": DOC})
        os.mkdir(os.path.join(self.dir, "d.html"))
        os.mkfifo(os.path.join(self.dir, "f.html"))
        os.symlink("nowhere", os.path.join(self.dir, "l.html"))
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(sock.close)
        sock.bind(os.path.join(self.dir, "s.html"))
        result = self.run_here("-q", "-", timeout=20)
        self.assertEqual(result.status, 0, result)
        self.assertEqual(result.err,
                         b"d.html: Is a directory\n"
                         b"f.html: No such device or address\n"
                         b"l.html: No such file or directory\n"
                         b"s.html: No such device or address\n")

    def test_unreadable_file_is_reported_by_name(self):
        self.tree({"a.html": DOC, "secret.html": DOC})
        os.chmod(os.path.join(self.dir, "secret.html"), 0)
        result = self.run_here("-q", "-", preexec_fn=self.nobody())
        self.assertEqual(result.status, 0, result)
        self.assertEqual(result.err, b"secret.html: Permission denied\n")

    def test_unlistable_directory_reports_the_pattern_and_writes_no_page(self):
        self.tree({"a.html": DOC})
        preexec = self.nobody()
        os.chmod(self.dir, 0o311)
        self.addCleanup(os.chmod, self.dir, 0o700)
        result = self.run_here("-q", "-", preexec_fn=preexec)
        self.assertEqual((result.status, result.out, result.err),
                         (1, b"", b"*.html: Permission denied\n"))

    def test_read_error_ends_the_run_with_status_2(self):
        if not os.path.exists("/proc/self/mem"):
            self.skipTest("needs a file that opens and then fails to read")
        self.tree({"a.html": DOC})
        os.symlink("/proc/self/mem", os.path.join(self.dir, "mem.html"))
        result = self.run_here("-q")
        self.assertEqual(result.status, 2, result)
        self.assertEqual(result.err, b"input in flex scanner failed\nmem.html: Input/output error\n")
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.html", "mem.html"])

    def test_title_that_outgrows_memory_ends_the_run_with_status_2(self):
        self.tree({"big.html": b"<title>" + b"x" * (40 << 20) + b"</title>"})
        if sanitized():
            limits = "allocator_may_return_null=1:max_allocation_size_mb=16"
            env = {"ASAN_OPTIONS": limits, "TSAN_OPTIONS": limits}
            preexec = None
        else:
            env = None

            def preexec():
                resource.setrlimit(resource.RLIMIT_AS, (32 << 20, 32 << 20))
        result = self.run_here("-q", "-", env=env, preexec_fn=preexec)
        self.assertEqual(result.status, 2, result)
        self.assertTrue(result.err.endswith(b"\nfatal error - scanner input buffer overflow\n")
                        or result.err == b"fatal error - scanner input buffer overflow\n", result)
        self.assertEqual(result.out, b"")

    def test_verbose_writes_one_dot_per_document_after_its_report(self):
        usage = self.run_here("-h")
        if b"--verbose" not in usage.out + usage.err:
            self.skipTest("this build's option parser does not know -v yet")
        self.tree({"a.html": DOC, "c.html": DOC})
        os.mkdir(os.path.join(self.dir, "b.html"))
        result = self.run_here("-v", "-")
        self.assertEqual(result.status, 0, result)
        # Each message starts on a line of its own, also after a dot; the list writer's own
        # trace follows.
        self.assertTrue(result.err.startswith(b".\nb.html: Is a directory\n.."), result)


if __name__ == "__main__":
    unittest.main()
