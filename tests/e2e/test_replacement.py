"""The output file's replacement: backups, permissions, refused temporary files, write failures."""

import fcntl
import os
import resource
import signal
import unittest

from e2e_util import BIN, E2ETest, OLD_BYTES, OLD_PAGE

DOC = "<html><head><title>A</title></head><body>a</body></html>\n"


def limit_file_size(limit):
    def preexec():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return preexec


class Replacement(E2ETest):
    def page(self, title):
        """The page a run with this title writes, as it comes out on standard output."""
        result = self.run_here("-T", title, "-")
        self.assertEqual(result.status, 0, result)
        return result.out

    def test_first_run_makes_no_backup_and_reports_no_failure(self):
        self.tree({"a.html": DOC})
        result = self.run_here("-T", "one")
        self.assertEqual(result.status, 0, result)
        self.assertNotIn(b".bak", result.err)
        self.assertEqual(self.files(), {"a.html": DOC.encode(), "index.html": self.page("one")})

    def test_backup_always_holds_the_page_before_the_current_one(self):
        self.tree({"a.html": DOC})
        pages = [self.page(t) for t in ("one", "two", "three")]
        self.assertEqual(len(set(pages)), 3)
        for i, title in enumerate(("one", "two", "three")):
            result = self.run_here("-f", "-T", title)
            self.assertEqual(result.status, 0, result)
            self.assertNotIn(b".bak", result.err)
            self.assertNotIn(b"forcing", result.err)
            files = self.files()
            self.assertEqual(files["index.html"], pages[i])
            if i > 0:
                self.assertEqual(files["index.html.bak"], pages[i - 1])
            self.assertNotIn(".~tmpfile~", files)

    def test_new_page_keeps_permissions_of_the_old_one(self):
        self.tree({"a.html": DOC, "index.html": OLD_PAGE})
        os.chmod(os.path.join(self.dir, "index.html"), 0o640)
        result = self.run_here("-f")
        self.assertEqual(result.status, 0, result)
        self.assertEqual(os.stat(os.path.join(self.dir, "index.html")).st_mode & 0o7777, 0o640)

    def test_first_page_gets_default_permissions_less_umask(self):
        self.tree({"a.html": DOC})

        def preexec():
            os.umask(0o027)
        result = self.run_here(preexec_fn=preexec)
        self.assertEqual(result.status, 0, result)
        self.assertEqual(os.stat(os.path.join(self.dir, "index.html")).st_mode & 0o7777, 0o640)

    def test_symbolic_link_at_temporary_name_is_never_written_through(self):
        self.tree({"a.html": DOC, "victim": "precious"})
        os.symlink("victim", os.path.join(self.dir, ".~tmpfile~"))
        result = self.run_here("-f")
        self.assertEqual(result.status, 1, result)
        self.assertIn(b": Could not open temp file index.html!\n", result.err)
        self.assertEqual(self.files(), {"a.html": DOC.encode(), "victim": b"precious"})
        self.assertTrue(os.path.islink(os.path.join(self.dir, ".~tmpfile~")))

    def test_failed_write_leaves_output_and_backup_as_they_were(self):
        before = {"a.html": DOC.encode(), "index.html": OLD_BYTES, "index.html.bak": b"older"}
        self.tree(before)
        result = self.run_here("-f", preexec_fn=limit_file_size(16))
        self.assertEqual(result.status, 1, result)
        self.assertIn(b".~tmpfile~: File too large\n", result.err)
        self.assertEqual(self.files(), before)

    def test_output_in_another_directory(self):
        self.tree({"a.html": DOC, "out/keep": "x"})
        result = self.run_here("-o", "out/page.html")
        self.assertEqual(result.status, 0, result)
        files = self.files()
        # Its links lead back to the documents from the page's own directory.
        self.assertEqual(files["out/page.html"],
                         self.page("Hypertext File Index").replace(b'href="a.html"', b'href="../a.html"'))
        self.assertNotIn(".~tmpfile~", files)
        self.assertNotIn("out/.~tmpfile~", files)

    def test_stale_temporary_file_is_taken_over(self):
        self.tree({"a.html": DOC, ".~tmpfile~": "x" * 100000})
        result = self.run_here()
        self.assertEqual(result.status, 0, result)
        files = self.files()
        self.assertNotIn(".~tmpfile~", files)
        self.assertEqual(files["index.html"], self.page("Hypertext File Index"))

    def test_run_that_finds_another_writing_stops(self):
        before = {"a.html": DOC.encode(), "index.html": OLD_BYTES}
        self.tree(before)
        with open(os.path.join(self.dir, ".~tmpfile~"), "wb") as held:
            held.write(b"another run's page")
            held.flush()
            fcntl.flock(held, fcntl.LOCK_EX)
            result = self.run_here("-f")
        self.assertEqual(result.status, 1, result)
        self.assertIn(b"another run is writing index.html\n", result.err)
        after = self.files()
        self.assertEqual(after.pop(".~tmpfile~"), b"another run's page")
        self.assertEqual(after, before)

    def test_directory_at_the_output_name_is_refused_before_writing(self):
        self.tree({"a.html": DOC, "out/keep": "x"})
        for output in ("out", "out/"):
            with self.subTest(output=output):
                result = self.run_here("-f", "-o", output)
                self.assertEqual((result.status, result.err),
                                 (1, output.encode() + b": Is a directory\n"), result)
                self.assertEqual(self.files(), {"a.html": DOC.encode(), "out/keep": b"x"})

    def test_root_directory_at_the_output_name_is_refused(self):
        # A faulty build would put its temporary file into the machine's root, so the program
        # runs as a user who cannot write there: as nobody under root, else as ourselves.
        self.tree({"a.html": DOC})
        os.chmod(self.dir, 0o755)
        preexec = None
        if os.geteuid() == 0:
            def preexec():
                os.setgroups([])
                os.setgid(65534)
                os.setuid(65534)
        elif os.access("/", os.W_OK):
            self.skipTest("the root directory is writable by this user")
        try:
            result = self.run_here("-f", "-o", "/", preexec_fn=preexec)
        except PermissionError:
            self.skipTest("the program cannot be run as another user from where it is")
        self.assertEqual((result.status, result.err), (1, b"/: Is a directory\n"), result)
        self.assertEqual(self.files(), {"a.html": DOC.encode()})

    def test_standard_output_creates_no_file(self):
        self.tree({"a.html": DOC, "index.html": OLD_PAGE})
        result = self.run_here("-")
        self.assertEqual(result.status, 0, result)
        self.assertEqual(self.files(), {"a.html": DOC.encode(), "index.html": OLD_BYTES})


if __name__ == "__main__":
    unittest.main()
