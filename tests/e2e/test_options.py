"""The command line through the built program: usage, version, errors, "-" and POSIXLY_CORRECT."""

import os
import re
import shutil
import subprocess
import unittest

from e2e_util import BIN, HOMEPAGE, SOURCE, E2ETest, assert_golden

DOC = "<html><head><title>A</title></head><body>a</body></html>\n"
VERSION = b"brindlemap version 2.1.4\n"


PROG = BIN.encode()
TRY = b"Try '" + PROG + b" --help' for more information.\n"


def try_help():
    return TRY


F = b"category=, category!=, author=, author!=, newerthan= or olderthan= and a value"
# Mistaken command lines, run in a folder holding a.html, t.template, docs/b.html and link (to
# docs): the status, and all of standard error ("P" standing for the program's name as run). A
# newer option's mistake is one line that names what was wrong and what is taken, then the
# pointer to --help; a slip that changes nothing is one line and the run goes on; names are
# shown from where the program started, also after -C.
MISTAKES = [
    (["--layout=fancy"], 1, b'P: unknown layout "fancy": --layout takes classic or modern\n' + TRY),
    (["-j", "0"], 1, b'P: bad number of jobs "0": -j takes a whole number of threads, 1 or more\n'
     + TRY),
    (["-j", "many"], 1, b'P: bad number of jobs "many": -j takes a whole number of threads, 1 or '
     b"more\n" + TRY),
    (["--filter=cat=guide"], 1, b'P: unknown filter "cat=guide": --filter takes ' + F + b"\n" + TRY),
    (["--depth=-1"], 1, b'P: bad --depth "-1": give a whole number of levels, 0 or more\n' + TRY),
    (["--include="], 1, b"P: empty --include: give a pattern of names, such as '*.htm'\n" + TRY),
    (["--format=xml"], 1, b'P: unknown format "xml": --format takes html, json, atom or sitemap, '
     b"or a comma list of them\n" + TRY),
    (["--format=json,json"], 1, b"P: --format names json twice: name each format once\n" + TRY),
    (["--format=atom"], 1, b"P: --format=atom needs --base-url=URL, the absolute address the "
     b"documents are published under\n" + TRY),
    (["--format=atom", "--base-url=example.org"], 1, b'P: --base-url "example.org" is not an '
     b"http: or https: address such as https://example.org/docs/\n" + TRY),
    (["--base-url=ftp://example.org/"], 1, b'P: --base-url "ftp://example.org/" is not an http: or '
     b"https: address such as https://example.org/docs/\n" + TRY),
    (["--limit=0"], 1, b'P: bad --limit "0": give a whole number of entries, 1 or more\n' + TRY),
    (["--format=json,html", "-o", "x.html"], 1, b"P: --format writes 2 outputs, each under its own "
     b"default name: -o and - name one\n" + TRY),
    (["--format=json,html", "-r"], 1, b"P: --recursive writes one format at a time, not 2\n" + TRY),
    (["-r", "-o", "sub/index.html"], 1, b"P: --recursive writes a page into every directory: -o "
     b'takes a file name without a directory, not "sub/index.html"\n' + TRY),
    (["--layout"], 1, b"P: option '--layout' requires an argument\n" + TRY),
    (["--natural=x"], 1, b"P: option '--natural' doesn't allow an argument\n" + TRY),
    (["-j"], 1, b"P: option requires an argument -- 'j'\n" + TRY),
    (["--sortdir=desc", "-q", "-"], 0, b'P: unknown --sortdir "desc": the list keeps its normal '
     b"order (--sortdir takes rev or normal)\n"),
    (["--depth=2", "-q", "-"], 0, b"P: --depth is for a tree run: without -r it changes nothing\n"),
    (["-o", "."], 1, b".: Is a directory\n"),
    (["-C", "docs", "-o", "."], 1, b"docs/.: Is a directory\n"),
    (["-o", "link"], 1, b"docs: Is a directory\n"),  # a link is named by where it leads
    (["-C", "docs", "-o", "docs/index.html", "-f"], 1,
     b"docs/docs: the output's directory does not exist\n"),
    (["-C", "docs", "-t", "t.template", "-f"], 1,
     b"docs/t.template: No such file or directory\ncould not open Template File docs/t.template!!\n\n"),
    # The page file's own messages name the output from where the program started too.
    (["-C", "docs", "-o", "dangling", "-f"], 1, b"P: Could not open temp file docs/dangling!\n"
     b"docs/nowhere/.~tmpfile~: No such file or directory\n"
     b"docs/nowhere: the output's directory does not exist\n"),
    (["-C", "docs", "-o", "page", "-f"], 1, b"docs/page was not written by brindlemap and "
     b"docs/page.orig holds something else: both left as they are (move one of them away and run "
     b"again)\n"),
]


class CommandLine(E2ETest):
    def usage(self):
        result = self.run_here("-h")
        self.assertEqual((result.status, result.out), (0, b""), result)
        return result.err

    def test_usage_is_the_golden_text(self):
        assert_golden(self, self.usage().decode(), "usage.txt")

    def test_informational_and_bad_command_lines(self):
        usage = self.usage()
        prog = BIN.encode()
        cases = [
            (["--help"], 0, b"", usage),
            (["-V"], 0, VERSION, b""),
            (["--version"], 0, VERSION, b""),
            (["-V", "-x"], 0, VERSION, b""),
            (["-x"], 1, b"", prog + b": invalid option -- 'x'\n" + usage),
            (["-x", "-V"], 1, b"", prog + b": invalid option -- 'x'\n" + usage),
            (["--ver"], 1, b"", prog + b": option '--ver' is ambiguous; possibilities: "
                                       b"'--verbose' '--version'\n" + usage),
            (["-f", "-t"], 1, b"", prog + b": option requires an argument -- 't'\n" + usage),
        ]
        self.tree({"a.html": DOC, "index.html": "old"})
        before = self.files()
        for args, status, out, err in cases:
            with self.subTest(args=args):
                result = self.run_here(*args, stdin=b"y\n")
                self.assertEqual(result.status, status, result)
                self.assertEqual(result.out, out)
                self.assertEqual(result.err, err)
                self.assertEqual(self.files(), before)

    def test_mistakes_get_one_line(self):
        self.tree({"a.html": DOC, "t.template": "<!insert list>\n", "docs/b.html": DOC})
        os.symlink("docs", os.path.join(self.dir, "link"))
        os.symlink("nowhere/x", os.path.join(self.dir, "docs", "dangling"))
        self.tree({"docs/page": "<p>by hand</p>", "docs/page.orig": "something else"})
        before = self.files()
        for args, status, err in MISTAKES:
            with self.subTest(args=args):
                result = self.run_here(*args, stdin=b"y\n")
                self.assertEqual((result.status, result.err), (status, err.replace(b"P:", PROG + b":")),
                                 result)
                if status != 0:
                    self.assertEqual((result.out, self.files()), (b"", before))

    def test_ignored_arguments_get_a_hint_only_after_an_option_word(self):
        prog = BIN.encode()

        def ignored(arg, hint=None):
            return prog + b': ignored argument "' + arg + b'"' + (b": " + hint if hint else b"") + b"\n"

        cases = [
            (["-fs", "site.css"], {}, ignored(b"site.css", b"use --stylesheet=site.css")),
            (["-fi", "old.html"], {}, ignored(b"old.html", b"use --ignoreold=old.html")),
            (["--i", "old.html"], {}, ignored(b"old.html", b"use --ignoreold=old.html")),
            (["-T", "-s", "x"], {}, ignored(b"x")),
            (["--", "-s", "x"], {}, ignored(b"-s") + ignored(b"x")),
            (["y", "-s", "x"], {"POSIXLY_CORRECT": "1"},
             ignored(b"y") + ignored(b"-s") + ignored(b"x")),
            (["y", "-s", "x"], {}, ignored(b"y") + ignored(b"x", b"use --stylesheet=x")),
            (["-s", "docs"], {}, ignored(b"docs", b"use --stylesheet=docs")),
            (["-T", "t", "docs"], {}, ignored(b"docs", b"use -C docs")),
            (["x", "--i=old.html"], {"POSIXLY_CORRECT": "1"}, ignored(b"x") + ignored(b"--i=old.html")),
        ]
        self.tree({"a.html": DOC, "docs/b.html": DOC})
        for args, env, err in cases:
            with self.subTest(args=args, env=env):
                result = self.run_here("-q", "-", *args, env=env)
                self.assertEqual((result.status, result.err), (0, err), result)

    def test_messages_show_what_was_typed(self):
        usage = self.usage()
        prog = BIN.encode()
        cases = [
            (["--d=x"], prog + b": option '--d' doesn't allow an argument\n" + usage),
            (["--c"], prog + b": option '--c' requires an argument\n" + usage),
            (["--filter=\x01\x1b[2J"], prog + b': unknown filter "\\x01\\x1b[2J": --filter takes '
             b"category=, category!=, author=, author!=, newerthan= or olderthan= and a value\n" +
             try_help()),
            (["--layout=\x1b"], prog + b': unknown layout "\\x1b": --layout takes classic or modern\n'
             + try_help()),
        ]
        for args, err in cases:
            with self.subTest(args=args):
                result = self.run_here(*args)
                self.assertEqual((result.status, result.out, result.err), (1, b"", err))
        self.tree({"a.html": DOC, "=x.html": DOC})
        # Only the short form's "=" is left out of the name.
        for arg, listed in (("--ignoreold==x.html", b"a.html"), ("-i==x.html", b"a.html"),
                            ("-i=x.html", b"=x.html")):
            with self.subTest(arg=arg):
                page = self.run_here(arg, "-q", "-").out
                self.assertIn(b'href="' + listed + b'"', page)

    def test_long_only_options_keep_standard_output_for_the_page(self):
        # Without documents, sorting, filtering and the list style cannot change the page.
        plain = self.run_here("-")
        self.assertEqual(plain.status, 0, plain)
        result = self.run_here("-", "--sort=date", "--sortdir=rev", "--sort",
                               "--filter=category=News", "--custom=missing.style")
        self.assertEqual(result.status, 0, result)
        self.assertEqual(result.out, plain.out)
        self.assertEqual(self.files(), {})

    def test_any_lone_dash_selects_standard_output(self):
        self.tree({"a.html": DOC})
        for args in (["-o", "-"], ["-T", "-"], ["a.html", "-", "-f"]):
            with self.subTest(args=args):
                result = self.run_here(*args)
                self.assertEqual(result.status, 0, result)
                self.assertTrue(result.out, result)
                self.assertEqual(self.files(), {"a.html": DOC.encode()})

    def test_options_after_a_non_option_argument(self):
        self.tree({"a.html": DOC})
        titled = self.run_here("-T", "Title", "-").out
        untitled = self.run_here("-").out
        self.assertNotEqual(titled, untitled)
        cases = [
            (["a.html", "-T", "Title", "-"], {}, titled),
            (["a.html", "-T", "Title", "-"], {"POSIXLY_CORRECT": "1"}, untitled),
            (["-", "--", "-T", "Title"], {}, untitled),
            (["-", "--", "-x"], {}, untitled),
        ]
        for args, env, page in cases:
            with self.subTest(args=args, env=env):
                result = self.run_here(*args, env=env)
                self.assertEqual(result.status, 0, result)
                self.assertEqual(result.out, page)


class Manual(unittest.TestCase):
    PAGE = os.path.join(SOURCE, "doc", "brindlemap.1")
    OPTIONS = ["help", "verbose", "quiet", "version", "overwrite", "date", "usemeta", "title",
               "stylesheet", "no-stylesheet", "template", "ignoreold", "no-ignore", "custom",
               "sort", "sortdir", "filter", "natural", "layout", "lang", "charset",
               "escape-text", "full-titles", "itemstyle", "directory", "base-url", "recursive", "depth",
               "include", "exclude", "format", "author", "limit", "jobs"]

    def setUp(self):
        if not shutil.which("groff"):
            self.skipTest("groff is not installed")

    def render(self, *command):
        env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
        return subprocess.run(list(command), capture_output=True, env=env, timeout=120)

    def test_renders_without_warnings(self):
        result = self.render("groff", "-man", "-ww", "-z", self.PAGE)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        if shutil.which("man"):
            result = self.render("man", "-l", self.PAGE)
            self.assertEqual((result.returncode, result.stderr), (0, b""))

    def test_names_every_option(self):
        text = self.render("groff", "-man", "-Tascii", "-P-cbou", self.PAGE).stdout.decode()
        for option in ["-" + letter for letter in "hvqVfdmunpoTtiIsSCrj"] + \
                ["--" + name for name in self.OPTIONS]:
            self.assertRegex(text, r"(?<![\w-])" + re.escape(option) + r"(?![\w-])")


if __name__ == "__main__":
    unittest.main()
