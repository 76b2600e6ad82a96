"""Other directories and whole trees: -C, links from pages written elsewhere, --base-url, -r,
--include/--exclude, pages kept as NAME.orig, command-line messages and the spinner."""

import os
import pty
import re
import select
import subprocess
import unittest

from e2e_util import (BIN, OLD_PAGE, QUESTION_HINT, E2ETest, can_trace, environment, read_tree,
                      run, strace_prefix)

NOBODY = 65534
HAND = "<html><head><title>Our home</title></head><body>by hand</body></html>\n"


def doc(title):
    return f"<html><head><title>{title}</title></head><body>{title}</body></html>\n"


def hrefs(page):
    return re.findall(rb'<a href="([^"]*)">', page)[:-1]  # the credits link last


def as_nobody():
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)


class OtherDirectory(E2ETest):
    def test_directory_option_runs_as_if_started_there(self):
        # A listed directory makes the scanner report it: the message names it as seen from
        # where the program started, DIR's name before it.
        self.tree({"docs/a.html": doc("A"), "docs/b c.html": doc("B"), "a.html": doc("Here")})
        os.mkdir(self.path("docs/d.html"))
        inside = subprocess.run([BIN, "-"], cwd=self.path("docs"), capture_output=True,
                                env=environment())
        self.assertEqual(inside.stderr, b"d.html: Is a directory\n")
        for args in (["-C", "docs"], ["--directory=docs"], ["--dir", "docs"]):
            with self.subTest(args=args):
                result = self.run_here(*args, "-")
                self.assertEqual((result.status, result.out, result.err),
                                 (0, inside.stdout, b"docs/" + inside.stderr))
        result = self.run_here("-C", "docs", "-q")
        self.assertEqual(result.status, 0, result)
        self.assertEqual(self.files()["docs/index.html"], inside.stdout)
        self.assertNotIn("index.html", self.files())
        # Names on the command line are names in DIR, the list style file's too.
        self.tree({"docs/list.style": "<dl>\n</dl>\n<dd>\n</dd>\n"})
        styled = self.run_here("-C", "docs", "--custom=list.style", "-")
        self.assertEqual((styled.status, styled.err), (0, b"docs/" + inside.stderr))
        self.assertIn(b"<dl>\n\t<dd>", styled.out)
        # A tree's traces name its pages from where the program started too.
        self.tree({"docs/sub/e.html": doc("E")})
        traced = self.run_here("-C", "docs", "-r", "-f", "-v")
        self.assertEqual(traced.status, 0, traced)
        self.assertEqual(re.findall(rb"^(\S+):\n", traced.err, re.M),
                         [b"docs/index.html", b"docs/sub/index.html"])
        missing = self.run_here("-C", "nowhere", "-q")
        self.assertEqual((missing.status, missing.err),
                         (1, BIN.encode() + b": -C nowhere: No such file or directory\n"))

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_links_lead_back_from_where_the_page_is(self):
        self.tree({"docs/a b.html": doc("A"), "docs/sub/x.html": doc("X"), "pub/keep": ""})
        here = self.run_here("-C", "docs", "-")
        absolute = self.path("pub/abs.html")
        cases = [
            (["-o", "index.html"], "docs/index.html", [b"a%20b.html"]),
            (["-o", "./sub/../index.html"], "docs/index.html", [b"a%20b.html"]),
            (["-o", "../pub/index.html"], "pub/index.html", [b"../docs/a%20b.html"]),
            (["-o", absolute], "pub/abs.html", [b"../docs/a%20b.html"]),
            (["-o", "sub/page.html"], "docs/sub/page.html", [b"../a%20b.html"]),
            (["--base-url=https://example.org/d"], "docs/index.html",
             [b"https://example.org/d/a%20b.html"]),
            (["--base-url=https://example.org/d/", "-o", "../pub/index.html"], "pub/index.html",
             [b"https://example.org/d/a%20b.html"]),
        ]
        for args, page, links in cases:
            with self.subTest(args=args):
                result = self.run_here("-C", "docs", "-q", *args)
                self.assertEqual(result.status, 0, result)
                written = self.files()[page]
                self.assertEqual(hrefs(written), links)
                if links == [b"a%20b.html"]:
                    self.assertEqual(written, here.out)  # unchanged, byte for byte
                os.unlink(self.path(page))
        # The modern page and an item style's {href} lead back the same way.
        modern = self.run_here("-C", "docs", "-q", "--layout=modern", "-o", "../pub/m.html")
        self.assertEqual(modern.status, 0, modern)
        self.assertIn(b'<a href="../docs/a%20b.html">', self.files()["pub/m.html"])
        self.tree({"docs/item.style": "<b>{href}</b>"})
        styled = self.run_here("-C", "docs", "-q", "--itemstyle=item.style", "-o", "../pub/i.html")
        self.assertEqual(styled.status, 0, styled)
        self.assertIn(b"<b>../docs/a%20b.html</b>", self.files()["pub/i.html"])
        # The page on standard output is read where the documents are, unless a base is given.
        self.assertEqual(hrefs(self.run_here("-C", "docs", "--base-url=https://e.org/d", "-").out),
                         [b"https://e.org/d/a%20b.html"])


class Names(E2ETest):
    def test_include_and_exclude_patterns(self):
        names = ["a.html", "B.HTML", "c.htm", "d.xhtml", ".e.html", "f_source.html", "g.txt"]
        self.tree({name: doc(name) for name in names})
        cases = [
            ([], ["B.HTML", "a.html", "f_source.html"]),
            (["--include=*.htm", "--include=*.html"], ["a.html", "c.htm", "f_source.html"]),
            (["--include=*.*htm*"], ["a.html", "c.htm", "d.xhtml", "f_source.html"]),
            (["--exclude=*_source.html"], ["B.HTML", "a.html"]),
            (["--include=*", "--exclude=*.txt", "--exclude=*.HTML"],
             ["a.html", "c.htm", "d.xhtml", "f_source.html"]),
            (["--include=.*.html"], [".e.html"]),
            (["--include=[aB]*"], ["B.HTML", "a.html"]),
            # The directory and its parent are never documents, whatever the pattern.
            (["--include=.*"], [".e.html"]),
            (["--include=.?", "--include=*.txt"], ["g.txt"]),
        ]
        for args, listed in cases:
            with self.subTest(args=args):
                result = self.run_here(*args, "-")
                self.assertEqual(result.status, 0, result)
                self.assertEqual(sorted(hrefs(result.out)), sorted(n.encode() for n in listed))
        tree = self.run_here("-r", "--include=.*", "-f")
        self.assertEqual(tree.status, 0, tree)
        self.assertEqual(hrefs(self.files()["index.html"]), [b".e.html"])
        none = self.run_here("--include=*.md", "--include=*.rst", "-")
        self.assertEqual(none.err, b"*.md *.rst: No such file or directory\n")


class Trees(E2ETest):
    TREE = {
        "a.html": doc("A"),
        "guide/g1.html": doc("G1"),
        "guide/deep/d1.html": doc("D1"),
        "only-deeper/x/y/z.html": doc("Z"),
        "empty/nothing.txt": "",
        ".hidden/h.html": doc("H"),
        "guide/.git/o.html": doc("O"),
    }

    def path(self, name):
        return os.path.join(self.dir, name)

    def pages(self):
        return {name: data for name, data in self.files().items()
                if name.endswith("index.html")}

    def test_pages_and_their_links(self):
        self.tree(self.TREE)
        os.symlink("..", self.path("guide/up"))  # a loop through a link: never followed
        os.symlink("guide", self.path("alias"))
        result = self.run_here("-r")
        self.assertEqual((result.status, result.err), (0, b""), result)
        pages = self.pages()
        self.assertEqual(sorted(pages), ["guide/deep/index.html", "guide/index.html", "index.html",
                                         "only-deeper/index.html", "only-deeper/x/index.html",
                                         "only-deeper/x/y/index.html"])
        self.assertEqual(hrefs(pages["index.html"]),
                         [b"a.html", b"guide/index.html", b"only-deeper/index.html"])
        self.assertEqual(hrefs(pages["guide/index.html"]),
                         [b"g1.html", b"../index.html", b"deep/index.html"])
        self.assertEqual(hrefs(pages["only-deeper/x/y/index.html"]), [b"z.html", b"../index.html"])
        # A page is the directory's own page with the list of pages after its documents.
        alone = subprocess.run([BIN, "-"], cwd=self.path("guide"), capture_output=True,
                               env=environment()).stdout
        dirs = (b'\n<ul>\n\t<li><a href="../index.html">../</a></li>\n'
                b'\t<li><a href="deep/index.html">deep/</a></li>\n</ul>\n')
        at = alone.index(b"</ul>\n") + len(b"</ul>\n")
        self.assertEqual(pages["guide/index.html"], alone[:at] + dirs + alone[at:])

    def test_verbose_trace_names_each_page(self):
        self.tree({"a.html": doc("A"), "s/b.html": doc("B")})
        result = self.run_here("-r", "-f", "-v")
        self.assertEqual(result.status, 0, result)
        self.assertRegex(result.err, rb"^index.html:\n\.")
        self.assertIn(b"\ns/index.html:\n.", result.err)

    def test_modern_pages_of_a_tree(self):
        self.tree({"a.html": doc("A"), "s/b.html": doc("B")})
        result = self.run_here("-r", "-q", "--layout=modern")
        self.assertEqual(result.status, 0, result)
        page = self.files()["s/index.html"]
        self.assertIn(b'<a href="b.html">B</a>', page)
        # The way up names the parent: the start, by the page title.
        self.assertIn(b'<p class="up"><a href="../index.html" rel="up">Up to Hypertext File Index'
                      b'</a></p>\n', page)
        self.assertIn(b'<li><a href="s/index.html">s</a> <span class="docs">1 document</span></li>',
                      self.files()["index.html"])

    def test_depth_and_base_url(self):
        self.tree(self.TREE)
        base = "https://ex.org/t/"
        cases = [
            (["--depth=0"], {"index.html": [b"a.html"]}),
            # only-deeper holds documents below the depth only: no page for it, and no link.
            (["--depth=1"], {"index.html": [b"a.html", b"guide/index.html"],
                             "guide/index.html": [b"g1.html", b"../index.html"]}),
            (["--depth=2", "--base-url=" + base],
             {"index.html": [base + "a.html", base + "guide/index.html"],
              "guide/index.html": [base + "guide/g1.html", base + "index.html",
                                   base + "guide/deep/index.html"],
              "guide/deep/index.html": [base + "guide/deep/d1.html", base + "guide/index.html"]}),
        ]
        for args, want in cases:
            with self.subTest(args=args):
                for name in self.pages():
                    os.unlink(self.path(name))
                result = self.run_here("-r", "-q", *args)
                self.assertEqual(result.status, 0, result)
                got = {name: hrefs(page) for name, page in self.pages().items()}
                self.assertEqual(got, {name: [link.encode() if isinstance(link, str) else link
                                              for link in links]
                                       for name, links in want.items()})

    def test_failing_directories_are_reported_and_the_rest_goes_on(self):
        self.tree(dict(self.TREE, **{"locked/l.html": doc("L"), "full/f.html": doc("F"),
                                     "ro/r.html": doc("R")}))
        # A directory at the temporary name: the page of full/ cannot be written.
        os.mkdir(self.path("full/.~tmpfile~"))
        preexec = None
        if os.geteuid() == 0:
            for top, dirs, _ in os.walk(self.dir):
                for name in dirs:
                    os.chmod(os.path.join(top, name), 0o777)
            os.chmod(self.dir, 0o777)
            preexec = as_nobody
        # Can be written and entered, not listed.
        os.chmod(self.path("locked"), 0o773 if preexec else 0o300)
        os.chmod(self.path("ro"), 0o555)  # listed, not written
        result = self.run_here("-r", "-q", preexec_fn=preexec)
        os.chmod(self.path("locked"), 0o755)
        os.chmod(self.path("ro"), 0o755)
        self.assertEqual(result.status, 1, result)
        self.assertIn(b"locked: Permission denied\n", result.err)
        self.assertIn(b"full/index.html", result.err)
        self.assertIn(b"Could not open temp file ro/index.html!", result.err)
        pages = self.pages()
        self.assertNotIn("locked/index.html", pages)
        self.assertNotIn("full/index.html", pages)
        self.assertNotIn("ro/index.html", pages)
        self.assertIn("guide/deep/index.html", pages)
        self.assertEqual(hrefs(pages["index.html"]),
                         [b"a.html", b"full/index.html", b"guide/index.html",
                          b"only-deeper/index.html", b"ro/index.html"])

    def test_one_question_for_the_whole_tree(self):
        tree = {"a.html": doc("A"), "s/b.html": doc("B"), "t/c.html": doc("C"),
                "index.html": OLD_PAGE, "s/index.html": OLD_PAGE, "t/index.html": HAND}
        question = (b"\rHey --- 3 pages called index.html already exist in this tree!\n"
                    b"1 of them was not written by brindlemap: it will be kept as index.html.orig.\n"
                    + QUESTION_HINT + b"overwrite them? (yes|no|abort)  ")
        abort = b"abort!\n\t -- mayday, mayday, going down in flames! -- \n\n"
        cases = [
            ("abort", b"abort\n", 1, question + abort, None),
            ("end of input", b"", 1, question + abort, None),
            ("yes", b"yes\n", 0, question + b"t/index.html was not written by brindlemap: kept as "
             b"t/index.html.orig\n", "index.html"),
            ("another name", b"no\nhome.html\n", 0, question, "home.html"),
            ("another name with a directory", b"no\nx/home.html\n", 1,
             question + BIN.encode() + b': "x/home.html": a page name in every directory has '
             b"no '/'\n", None),
        ]
        for what, stdin, status, err, written in cases:
            with self.subTest(what):
                self.setUp()
                self.tree(tree)
                before = self.files()
                result = self.run_here("-r", stdin=stdin)
                self.assertEqual((result.status, result.err), (status, err), result)
                files = self.files()
                if written is None:
                    self.assertEqual(files, before)
                    continue
                for d in ("", "s/", "t/"):
                    self.assertIn(b"brindlemap version", files[d + written])
                if written == "index.html":
                    self.assertEqual(files["t/index.html.orig"], HAND.encode())
                    self.assertEqual(files["s/index.html.bak"], OLD_PAGE.encode())
                else:
                    self.assertEqual(hrefs(files["home.html"]),
                                     [b"a.html", b"s/home.html", b"t/home.html"])
        # -f and -q ask nothing.
        for args in (["-f"], ["-q"]):
            self.setUp()
            self.tree(tree)
            result = self.run_here("-r", *args)
            self.assertEqual(result.status, 0, result)
            self.assertNotIn(b"Hey", result.err)

    def test_a_directory_reached_twice_is_indexed_once(self):
        # A bind mount shows a directory a second time; a private mount namespace keeps it from
        # the rest of the machine.
        self.tree({"a/x.html": doc("X"), "b/c/keep": "", "b/y.html": doc("Y")})
        script = 'mount --bind a b/c && exec "$0" -r -q'
        try:
            proc = subprocess.run(["unshare", "-m", "sh", "-c", script, BIN], cwd=self.dir,
                                  capture_output=True, env=environment(), timeout=120)
        except FileNotFoundError:
            self.skipTest("no unshare")
        if proc.returncode != 0 and (b"unshare" in proc.stderr or b"mount" in proc.stderr):
            self.skipTest("no private mount namespace here: " + proc.stderr.decode(errors="replace"))
        self.assertEqual((proc.returncode, proc.stderr), (0, b""))
        pages = self.pages()
        self.assertEqual(sorted(pages), ["a/index.html", "b/index.html", "index.html"])
        self.assertEqual(hrefs(pages["b/index.html"]), [b"y.html", b"../index.html"])

    def test_template_with_the_dirs_tag(self):
        self.tree({"a.html": doc("A"), "s/b.html": doc("B"),
                   "t.tpl": "<body><!insert list><!insert dirs numbered></body>\n"})
        result = self.run_here("-r", "-q", "-t", os.path.join(self.dir, "t.tpl"))
        self.assertEqual(result.status, 0, result)
        self.assertEqual(self.files()["s/index.html"],
                         b'<body>\n<ul>\n\t<li><a href="b.html">B</a></li>\n</ul>\n'
                         b'\n<ol>\n\t<li><a href="../index.html">../</a></li>\n</ol>\n</body>\n')
        single = self.run_here("-t", "t.tpl", "-")
        self.assertEqual(single.out, b'<body>\n<ul>\n\t<li><a href="a.html">A</a></li>\n</ul>\n'
                         b'</body>\n')

    def test_recursive_page_names_have_no_directory(self):
        self.tree({"a.html": doc("A")})
        for args in (["-o", "sub/index.html"], ["-"]):
            result = self.run_here("-r", *args)
            self.assertEqual(result.status, 1, result)
            self.assertIn(b"-o takes a file name without a directory", result.err)


class OriginalPages(E2ETest):
    def test_a_page_written_by_hand_is_kept_once_and_never_replaced(self):
        self.tree({"a.html": doc("A"), "index.html": HAND})
        first = self.run_here("-f")
        self.assertEqual((first.status, first.err),
                         (0, b"index.html was not written by brindlemap: kept as index.html.orig\n"))
        files = self.files()
        self.assertEqual(files["index.html.orig"], HAND.encode())
        self.assertEqual(files["index.html.bak"], HAND.encode())
        # Later runs replace the program's own page; the original stays as it was.
        second = self.run_here("-f")
        self.assertEqual((second.status, second.err), (0, b""))
        # A second page by hand cannot be kept while the first holds the .orig name: both stay.
        self.tree({"index.html": "<p>written by hand again</p>\n"})
        before = self.files()
        third = self.run_here("-q")
        self.assertEqual((third.status, third.err), (1, b"index.html was not written by brindlemap "
                         b"and index.html.orig holds something else: both left as they are "
                         b"(move one of them away and run again)\n"))
        self.assertEqual(self.files(), before)

    def test_other_output_names_and_the_program_own_pages(self):
        cases = [
            ("home.html", HAND, True),
            ("index.html", OLD_PAGE, False),
            ("index.html", '<meta name="GENERATOR" content="Brindlemap 1.0">', False),
            ("index.html", '<meta name="generator" content="Other 2.0">', True),
        ]
        for name, old, kept in cases:
            with self.subTest(name=name, old=old):
                self.setUp()
                self.tree({"a.html": doc("A"), name: old})
                result = self.run_here("-q", "-o", name)
                self.assertEqual(result.status, 0, result)
                self.assertEqual(self.files().get(name + ".orig"), old.encode() if kept else None)


    def test_without_hard_links_the_original_is_a_copy_or_the_page_stays(self):
        if not can_trace():
            self.skipTest("strace cannot attach here")
        log = os.path.join(self.dir, "..", os.path.basename(self.dir) + ".log")
        self.addCleanup(lambda: os.path.exists(log) and os.unlink(log))
        cases = [
            # -q: kept without a note.
            (["link,linkat:error=EPERM"], 0, b"", True),
            # The copy's own fsync is the run's first.
            # The page by hand stays; the new page stays where it was written.
            (["link,linkat:error=EPERM", "fsync:error=EIO:when=1"], 1,
             b"index.html.orig: cannot keep the page not written by brindlemap: Input/output "
             b"error; left as it is\n" + BIN.encode() + b": the new page was left in "
             b".~tmpfile~\n", False),
        ]
        for inject, status, err, kept in cases:
            with self.subTest(inject=inject):
                self.setUp()
                self.tree({"a.html": doc("A"), "index.html": HAND})
                result = run(["-q"], self.dir, prefix=strace_prefix(log, *inject))
                self.assertEqual((result.status, result.err), (status, err))
                files = read_tree(self.dir)
                if kept:
                    self.assertEqual(files["index.html.orig"], HAND.encode())
                    self.assertFalse(os.path.samefile(self.dir + "/index.html.orig",
                                                      self.dir + "/index.html.bak"))
                else:
                    self.assertIn(b'<a href="a.html">', files.pop(".~tmpfile~"))
                    self.assertEqual(files, {"a.html": doc("A").encode(),
                                             "index.html": HAND.encode()})


class CommandLineMessages(E2ETest):
    def test_each_ignored_argument_is_reported(self):
        self.tree({"a.html": doc("A"), "old.html": doc("Old"), "docs/b.html": doc("B")})
        prog = BIN.encode()
        cases = [
            (["docs"], b'ignored argument "docs": use -C docs\n'),
            (["-s", "site.css"], b'ignored argument "site.css": use --stylesheet=site.css\n'),
            (["--ignoreold", "old.html"],
             b'ignored argument "old.html": use --ignoreold=old.html\n'),
            (["a.html", "x"], b'ignored argument "a.html"\n' + prog + b': ignored argument "x"\n'),
        ]
        for args, err in cases:
            with self.subTest(args=args):
                result = self.run_here(*args, "-")
                self.assertEqual((result.status, result.err), (0, prog + b": " + err))
        # -i=NAME, as the usage text writes it, leaves NAME out of the list.
        self.assertEqual(hrefs(self.run_here("-i=old.html", "-").out), [b"a.html"])


class Spinner(E2ETest):
    def run_on_terminal(self, *args):
        master, slave = pty.openpty()
        proc = subprocess.Popen([BIN] + list(args), cwd=self.dir, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=slave, env=environment())
        os.close(slave)
        err = b""
        while True:
            ready, _, _ = select.select([master], [], [], 60)
            if not ready:
                break
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the terminal's other side closed
                break
            if not chunk:
                break
            err += chunk
        out = proc.stdout.read()
        proc.wait(timeout=60)
        os.close(master)
        return proc.returncode, out, err

    def test_spinner_only_on_a_terminal(self):
        self.tree({"d%d.html" % i: doc("D%d" % i) for i in range(5)})
        frames = b"\r  -\t\r  \\\t\r  |\t\r  /\t\r  -\t\r   \t\n"
        status, out, err = self.run_on_terminal("-")
        self.assertEqual(status, 0)
        # The terminal turns each line feed into a carriage return and line feed.
        self.assertEqual(err, frames.replace(b"\n", b"\r\n"))
        piped = self.run_here("-")
        self.assertEqual((piped.out, piped.err), (out, b""))
        status, _, verbose = self.run_on_terminal("-v", "-")
        # The same trace, but only a terminal gets the spinner's blanking at the end.
        piped_verbose = self.run_here("-v", "-").err
        self.assertTrue(piped_verbose.endswith(b".\n"), piped_verbose)
        self.assertEqual(verbose.replace(b"\r\n", b"\n"),
                         piped_verbose[:-1] + b"\r   \t\n")
        # The modern page draws the same spinner, on a terminal only.
        status, _, modern = self.run_on_terminal("--layout=modern", "-")
        self.assertEqual((status, modern), (0, err))
        self.assertEqual(self.run_here("--layout=modern", "-").err, b"")


if __name__ == "__main__":
    unittest.main()
