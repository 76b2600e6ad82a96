"""The overwrite question: answers typed on standard input, and the files each leaves."""

import os
import select
import subprocess
import time
import unittest

from e2e_util import BIN, E2ETest, OLD_BYTES, OLD_PAGE, QUESTION_HINT, environment

DOC = "<html><head><title>A</title></head><body>a</body></html>\n"
PROMPT = b"Please enter an alternate filename: "
ABORT = b"abort!\n\t -- mayday, mayday, going down in flames! -- \n\n"
LONG_NAME = "x" * 46


def question(name):
    return (b"\rHey --- a file called " + name.encode() + b" already exists!\n" + QUESTION_HINT +
            b"overwrite it? (yes|no|abort)  ")


class Dialogue(E2ETest):
    # other.htm is not listed: a page written under a listed name would leave that name out of
    # its own list and so differ from the page on standard output that the cases compare with.
    OTHER = '<meta name="generator" content="brindlemap">other'
    FIXTURE = {"a.html": DOC, "index.html": OLD_PAGE, "other.htm": OTHER}

    def fresh(self, files):
        """A new directory of its own for one case of a table."""
        self.setUp()
        self.tree(files)

    def test_answers(self):
        # (what, input, status, prompts on standard output, dialogue on standard error,
        #  {name: "page" or bytes} added or changed; None for a run that writes nothing)
        q_index, q_other = question("index.html"), question("other.htm")
        cases = [
            ("yes", b"yes\n", 0, 0, q_index, {"index.html": "page", "index.html.bak": OLD_BYTES}),
            ("Y", b"Y\n", 0, 0, q_index, {"index.html": "page", "index.html.bak": OLD_BYTES}),
            ("yep", b"yep\n", 0, 0, q_index, {"index.html": "page", "index.html.bak": OLD_BYTES}),
            ("a leading blank", b" yes\n", 1, 0, q_index + ABORT, None),
            ("abort", b"abort\n", 1, 0, q_index + ABORT, None),
            ("an empty line", b"\n", 1, 0, q_index + ABORT, None),
            ("end of input", b"", 1, 0, q_index + ABORT, None),
            ("no, then a free name", b"no\nfree.html\n", 0, 1, q_index, {"free.html": "page"}),
            ("no, then an existing name, then yes", b"no\nother.htm\nyes\n", 0, 1,
             q_index + q_other, {"other.htm": "page", "other.htm.bak": self.OTHER.encode()}),
            ("an abort at a nested question ends the run", b"no\nother.htm\nabort\nfree.html\n", 1,
             1, q_index + q_other + ABORT, None),
            ("300 characters beginning with n", b"n" + b"x" * 253 + LONG_NAME.encode() + b"\n", 0,
             1, q_index, {LONG_NAME: "page"}),
            ("an empty alternate name aborts", b"n\n\nfree.html\n", 1, 1, q_index + ABORT, None),
            ("end of input at the name prompt", b"n\n", 1, 1, q_index + ABORT, None),
            ("end of input at a nested question", b"n\nother.htm\n", 1, 1,
             q_index + q_other + ABORT, None),
        ]
        for what, stdin, status, prompts, dialogue, changes in cases:
            with self.subTest(what):
                self.fresh(self.FIXTURE)
                before = self.files()
                alone = self.run_here("-")  # the same page, and what writing it reports
                result = self.run_here(stdin=stdin)
                self.assertEqual(result.status, status, result)
                self.assertEqual(result.out, PROMPT * prompts)
                want = dict(before)
                if changes is None:
                    self.assertEqual(result.err, dialogue)
                else:
                    self.assertEqual(result.err, dialogue + alone.err)
                    want.update({name: alone.out if data == "page" else data
                                 for name, data in changes.items()})
                self.assertEqual(self.files(), want)

    def test_no_question_without_need(self):
        for args, output in [(["-f"], "index.html"), (["-q"], "index.html"),
                             (["-o", "new.html"], "new.html")]:
            with self.subTest(args=args):
                self.fresh(self.FIXTURE)
                page = self.run_here(*args, "-").out
                result = self.run_here(*args, stdin=b"abort\n")
                self.assertEqual(result.status, 0, result)
                self.assertEqual(result.out, b"")
                self.assertNotIn(b"Hey", result.err)
                self.assertEqual(self.files()[output], page)

    def test_backup_holds_the_page_before_the_current_one(self):
        # The same with -f is part of the replacement tests.
        for what, args, stdin in [("yes", [], b"y\n"), ("quiet", ["-q"], b"")]:
            with self.subTest(what):
                self.fresh({"a.html": DOC})
                titles = ("one", "two", "three")
                pages = [self.run_here("-T", title, "-").out for title in titles]
                self.assertEqual(len(set(pages)), 3)
                for i, title in enumerate(titles):
                    result = self.run_here(*args, "-T", title, stdin=stdin if i else b"")
                    self.assertEqual(result.status, 0, result)
                    self.assertNotIn(b".bak", result.err)
                    self.assertNotIn(b"forcing", result.err)
                    files = self.files()
                    self.assertEqual(files["index.html"], pages[i])
                    self.assertEqual(files.get("index.html.bak"), pages[i - 1] if i else None)
                    self.assertNotIn(".~tmpfile~", files)

    def test_prompt_is_visible_before_the_name_is_read(self):
        self.tree(self.FIXTURE)
        proc = subprocess.Popen([BIN], cwd=self.dir, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment())
        self.addCleanup(proc.kill)
        proc.stdin.write(b"n\n")
        proc.stdin.flush()
        seen = b""
        while len(seen) < len(PROMPT):
            ready, _, _ = select.select([proc.stdout], [], [], 30)
            self.assertTrue(ready, f"no prompt while the program waits for a name; saw {seen!r}")
            chunk = os.read(proc.stdout.fileno(), 4096)
            self.assertTrue(chunk, f"standard output closed after {seen!r}")
            seen += chunk
        self.assertEqual(seen, PROMPT)
        out, err = proc.communicate(b"free.html\n", timeout=60)
        self.assertEqual(proc.returncode, 0, err)
        self.assertIn("free.html", self.files())

    def test_a_watched_trees_alternate_name_holds_for_every_pass(self):
        # The watch's first pass asks the tree's question; the name given there is the page name
        # of every pass after it, as of the first.
        self.tree({"a.html": DOC, "index.html": OLD_PAGE, "sub/b.html": DOC})
        proc = subprocess.Popen([BIN, "-r", "--watch"], cwd=self.dir, stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                env=environment())
        self.addCleanup(proc.wait, 10)
        self.addCleanup(proc.kill)
        proc.stdin.write(b"n\nlist.html\n")
        proc.stdin.close()

        def until(check, what):
            deadline = time.monotonic() + 30
            while not check():
                self.assertIsNone(proc.poll(), f"the watch ended before {what}")
                self.assertLess(time.monotonic(), deadline, f"not within 30 s: {what}")
                time.sleep(0.02)

        def page(name):
            try:
                with open(os.path.join(self.dir, name), "rb") as f:
                    return f.read()
            except FileNotFoundError:
                return b""

        until(lambda: b"b.html" in page("sub/list.html"), "the first pass's pages")
        self.tree({"sub/b.html": DOC.replace("<title>A", "<title>B edited")})
        until(lambda: b"B edited" in page("sub/list.html"), "the edit's listing")
        self.assertEqual(page("sub/index.html"), b"")
        self.assertEqual(page("index.html"), OLD_PAGE.encode())


if __name__ == "__main__":
    unittest.main()
