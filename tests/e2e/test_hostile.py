"""Trees and outputs that another local user, or a careless one, prepared: a root run never
writes where they point, never waits on them, never loses a page written by hand, at any depth."""

import os
import resource
import shutil
import stat
import subprocess
import time
import unittest

from e2e_util import BIN, E2ETest, can_trace, read_tree, run, search_links, strace_prefix

NOBODY = 65534
AS_NOBODY = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups", "--"]
DOC = "<html><head><title>B</title></head><body>b</body></html>\n"
HAND = "<p>written by hand</p>\n"
SECRET = b"root's configuration\n"
REFUSED = b"%s: %s; no page is written in this directory\n"


def kinds(root):
    """{relative name: kind} of everything below root, links not followed."""
    found = {}
    for top, dirs, names in os.walk(root):
        for name in dirs + names:
            path = os.path.join(top, name)
            mode = os.lstat(path).st_mode
            kind = ("link:" + os.readlink(path) if stat.S_ISLNK(mode) else "dir" if stat.S_ISDIR(mode)
                    else "fifo" if stat.S_ISFIFO(mode) else "chr" if stat.S_ISCHR(mode) else "file")
            found[os.path.relpath(path, root)] = kind
    return found


class Hostile(E2ETest):
    def setUp(self):
        super().setUp()
        os.chmod(self.dir, 0o755)
        self.site = os.path.join(self.dir, "site")
        self.victim = os.path.join(self.dir, "victim")

    def need_second_user(self):
        if os.geteuid() != 0:
            self.skipTest("needs root, to be another user's victim")
        if shutil.which("setpriv") is None:
            self.skipTest("setpriv is not installed (util-linux)")
        if subprocess.run(AS_NOBODY + ["true"], capture_output=True).returncode != 0:
            self.skipTest("cannot run a command as another user here")

    def as_nobody(self, script, cwd, **kwargs):
        return subprocess.run(AS_NOBODY + ["sh", "-c", script], cwd=cwd, check=True, **kwargs)

    def make_site(self, owned):
        """site/ (root's) with a.html and owned/ (nobody's, with b.html); victim/ (root's) with
        conf.txt. Returns the directory nobody owns."""
        for path in (self.site, self.victim):
            if os.path.lexists(path):
                subprocess.run(["rm", "-rf", path], check=True)
            os.mkdir(path, 0o755)
        with open(os.path.join(self.victim, "conf.txt"), "wb") as f:
            f.write(SECRET)
        os.chmod(os.path.join(self.victim, "conf.txt"), 0o600)
        self.tree({"site/a.html": DOC})
        theirs = os.path.join(self.site, owned)
        os.makedirs(theirs)
        for top in (os.path.join(self.site, owned.split("/")[0]), theirs):
            os.chown(top, NOBODY, NOBODY)
        self.as_nobody("cat > b.html", theirs, input=DOC.encode())
        return theirs

    def victim_as_it_was(self, extra=()):
        self.assertEqual(kinds(self.victim), dict({"conf.txt": "file"}, **dict(extra)))
        with open(os.path.join(self.victim, "conf.txt"), "rb") as f:
            self.assertEqual(f.read(), SECRET)

    # -- a tree run as root in a site where another user owns a directory --------------------------

    def test_planted_names_are_refused_for_their_directory(self):
        self.need_second_user()

        def device(theirs):
            # A node in the scratch directory (the memory device's numbers are those of
            # /dev/null): a faulty build could reach no other file through it.
            try:
                os.mknod(os.path.join(self.victim, "null"), 0o666 | stat.S_IFCHR, os.makedev(1, 3))
            except PermissionError:
                self.skipTest("cannot make a device node here")
            self.as_nobody("ln -s %s/null index.html" % self.victim, theirs)

        def device_at_the_name(theirs):
            try:
                os.mknod(os.path.join(theirs, "index.html"), 0o666 | stat.S_IFCHR, os.makedev(1, 3))
            except PermissionError:
                self.skipTest("cannot make a device node here")

        cases = [
            ("link to root's file", "ln -s {victim}/conf.txt index.html", "index.html",
             "is a symbolic link"),
            ("dangling link", "ln -s {victim}/new.txt index.html", "index.html",
             "is a symbolic link"),
            ("FIFO", "mkfifo index.html", "index.html", "is a FIFO"),
            ("link to a device", device, "index.html", "is a symbolic link"),
            ("device", device_at_the_name, "index.html", "is a device"),
            ("backup name is a link",
             "echo mine > index.html; ln -s {victim}/conf.txt index.html.bak", "index.html.bak",
             "is a symbolic link"),
            ("original name is a link",
             "echo mine > index.html; ln -s {victim}/conf.txt index.html.orig", "index.html.orig",
             "is a symbolic link"),
            ("original name is a directory", "echo mine > index.html; mkdir index.html.orig",
             "index.html.orig", "is a directory"),
        ]
        for name, setup, refused, why in cases:
            with self.subTest(name):
                theirs = self.make_site("user")
                if callable(setup):
                    setup(theirs)
                else:
                    self.as_nobody(setup.format(victim=self.victim), theirs)
                victim, before = kinds(self.victim), read_tree(theirs)
                before_kinds = kinds(theirs)
                result = run(["-r", "-f", "-q"], self.site, timeout=60)
                self.assertEqual((result.status, result.err),
                                 (1, REFUSED % (b"user/" + refused.encode(), why.encode())))
                self.victim_as_it_was(victim)
                self.assertEqual((read_tree(theirs), kinds(theirs)), (before, before_kinds))
                # The other directories go on.
                with open(os.path.join(self.site, "index.html"), "rb") as f:
                    self.assertIn(b'href="user/index.html"', f.read())

    def test_a_directory_swapped_for_a_link_during_runs_sends_nothing_elsewhere(self):
        self.need_second_user()
        theirs = self.make_site("shared/user")
        shared = os.path.dirname(theirs)
        # A bounded loop: the directory and a link to the victim take turns at its name.
        swapper = subprocess.Popen(AS_NOBODY + ["sh", "-c", (
            "i=0; while [ $i -lt 200000 ]; do mv user real && ln -s %s user && rm user && "
            "mv real user; i=$((i+1)); done") % self.victim], cwd=shared,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: swapper.poll() is None and (swapper.kill(), swapper.wait()))
        statuses = set()
        for _ in range(40):
            statuses.add(run(["-r", "-f", "-q"], self.site, timeout=60).status)
            self.victim_as_it_was()
        swapper.kill()
        swapper.wait()
        self.assertLessEqual(statuses, {0, 1})

    # -- a single page: a link is followed only when its owner may decide where the page goes ----

    def test_another_users_link_in_a_shared_directory_is_not_followed(self):
        self.need_second_user()
        self.make_site("user")
        pub = os.path.join(self.site, "pub")
        os.mkdir(pub)
        os.chmod(pub, 0o1777)  # shared and sticky, as /tmp
        self.as_nobody("ln -s %s/conf.txt theirs.html" % self.victim, pub)
        os.symlink(os.path.join(self.victim, "mine.html"), os.path.join(pub, "mine.html"))
        result = run(["-f", "-q", "-o", "pub/theirs.html"], self.site)
        self.assertEqual((result.status, result.err),
                         (1, b"pub/theirs.html: a symbolic link of another user; not followed\n"))
        self.victim_as_it_was()
        # The running user's own link is followed, as before.
        result = run(["-f", "-q", "-o", "pub/mine.html"], self.site)
        self.assertEqual((result.status, result.err), (0, b""))
        self.victim_as_it_was({"mine.html": "file"})

    # -- documents behind links: read only under the owner rule -----------------------------------

    def plant_document_link(self):
        """make_site("user") with a root-only document (mode 600 in a 700 directory) that nobody
        links to as user/leak.html, and nobody's own link user/own.html to user/b.html."""
        theirs = self.make_site("user")
        private = os.path.join(self.dir, "private")
        os.makedirs(private, 0o700, exist_ok=True)
        secret = os.path.join(private, "secret.html")
        with open(secret, "w") as f:
            f.write('<title>Root only</title><meta name="description" content="private words">')
        os.chmod(secret, 0o600)
        self.as_nobody("ln -s %s leak.html && ln -s b.html own.html" % secret, theirs)
        return theirs

    def test_another_users_document_link_is_listed_by_name_only(self):
        self.need_second_user()
        line = b"%s: a symbolic link of another user; not read\n"
        cases = [
            # (name, directory run in, arguments, where the listing is, the link's name there)
            ("modern tree", "", ["-r", "--layout=modern"], "user/index.html", b"user/leak.html"),
            ("classic tree", "", ["-r"], "user/index.html", b"user/leak.html"),
            ("-C on the folder", "", ["-C", "user"], "user/index.html", b"user/leak.html"),
            ("JSON of the tree", "", ["-r", "--format=json"], "index.json", b"user/leak.html"),
            ("JSON of the folder", "user", ["--format=json"], "user/index.json",
             b"leak.html"),
        ]
        for name, where, args, listing, shown in cases:
            with self.subTest(name):
                self.plant_document_link()
                result = run(args + ["-f", "-q"], os.path.join(self.site, where))
                self.assertEqual((result.status, result.err), (0, line % shown))
                files = read_tree(self.site)
                for file, data in files.items():
                    self.assertNotIn(b"Root only", data, file)
                    self.assertNotIn(b"private words", data, file)
                page = files[listing]
                self.assertIn(b"leak.html", page)
                if "json" in listing:
                    entry = [l for l in page.splitlines() if b'leak.html"' in l][0]
                    self.assertIn(b'"title_html": null', entry)
                    self.assertIn(b'"size": 0, "mtime": null', entry)
                # The folder owner's link to a file of theirs is read as before.
                own = [l for l in page.splitlines() if b"own.html" in l]
                self.assertTrue(own and all(b">B<" in l or b'"title": "B"' in l for l in own),
                                own)
                if "--layout=modern" in args:
                    links = [href for href, _ in search_links(self.site)]
                    self.assertIn("user/leak.html", links)

    def test_a_folder_left_as_it_was_keeps_its_search_entries(self):
        self.need_second_user()

        def unreadable(theirs):
            os.symlink("/proc/self/mem", os.path.join(self.site, "bad", "mem.html"))

        def planted(theirs):
            self.as_nobody("rm index.html && ln -s ../a.html index.html", theirs)

        cases = [
            ("a document that cannot be read", unreadable, 2,
             b"input in flex scanner failed\nbad/mem.html: Input/output error\n"),
            ("a link at the page name", planted, 1,
             b"user/index.html: is a symbolic link; no page is written in this directory\n"),
        ]
        for name, spoil, status, err in cases:
            with self.subTest(name):
                theirs = self.make_site("user")
                self.tree({"site/bad/c.html": "<title>Cee</title>",
                           "site/bad/d.html": "<title>Dee</title>"})
                self.assertEqual(run(["-r", "-f", "-q", "--layout=modern"], self.site).status, 0)
                spoil(theirs)
                result = run(["-r", "-f", "-q", "--layout=modern"], self.site)
                left = "bad" if status == 2 else "user"
                self.assertEqual((result.status, result.err), (status, err + (
                    b"search-index.js: keeps the documents of the pages left as they were, as "
                    b"they read now: %s\n" % left.encode())))
                # The documents' links are in the display pieces.
                links = [href for href, _ in search_links(self.site)]
                for href in ("bad/c.html", "bad/d.html", "user/b.html", "a.html"):
                    self.assertIn(href, links)
                index = b"".join(data for file, data in read_tree(self.site).items()
                                 if file.startswith("search-index"))
                self.assertNotIn(b"mem.html", index)

    # -- counts ---------------------------------------------------------------------------------

    def test_a_second_run_over_an_unchanged_tree_writes_the_same_pages(self):
        self.tree({"site/a/b/c/x.html": DOC})
        self.tree({"site/a/b/c/y.html": DOC})
        # With every name a document, the run's own backups, originals and index are not.
        for args in (["--layout=modern"], [], ["--layout=modern", "--include=*"],
                     ["--include=*", "--format=json", "-o", "list.json"]):
            with self.subTest(args=args):
                runs = []
                for _ in range(2):
                    result = run(["-r", "-f", "-q"] + args, self.site)
                    self.assertEqual((result.status, result.err), (0, b""))
                    runs.append({name: data for name, data in read_tree(self.site).items()
                                 if not name.endswith(".bak")})
                self.assertEqual(runs[0], runs[1])
                if "--layout=modern" in args:
                    self.assertIn(b"2 documents<", runs[1]["index.html"])
                if "list.json" in args:
                    self.assertEqual(runs[1]["list.json"].count(b'"file"'), 2)

    # -- pages written by hand are never lost -----------------------------------------------------

    def test_a_page_by_hand_is_kept_or_left_alone(self):
        taken = (b"index.html was not written by brindlemap and index.html.orig holds something "
                 b"else: both left as they are (move one of them away and run again)\n")
        kept = b"index.html was not written by brindlemap: kept as index.html.orig\n"
        cases = [
            # (name, files before, runs as (args, status, err), files after)
            ("a second page by hand while the first is kept",
             {"index.html": "v1\n"}, [(["-f"], 0, kept)], "v2",
             [(["-f"], 1, taken), (["-f"], 1, taken)], {"index.html": b"v2\n",
                                                         "index.html.orig": b"v1\n"}),
            ("the original name is a dangling link", {"index.html": HAND}, [], "dangling",
             [(["-f"], 1, taken)], {"index.html": HAND.encode()}),
            ("the original name is a directory", {"index.html": HAND}, [], "directory",
             [(["-f"], 1, taken)], {"index.html": HAND.encode()}),
            ("the original holds the same bytes", {"index.html": HAND, "index.html.orig": HAND},
             [], None, [(["-f"], 0, b"")], {"index.html.orig": HAND.encode(),
                                           "index.html.bak": HAND.encode()}),
            ("-q keeps it without a word", {"index.html": HAND}, [], None,
             [(["-q"], 0, b"")], {"index.html.orig": HAND.encode(),
                                 "index.html.bak": HAND.encode()}),
        ]
        for name, files, first, change, runs, after in cases:
            with self.subTest(name):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                self.tree(dict({"a.html": DOC}, **files))
                for args, status, err in first:
                    self.assertEqual(self.run_here(*args).status, status)
                if change == "v2":
                    self.tree({"index.html": "v2\n"})
                elif change == "dangling":
                    os.symlink("nowhere", os.path.join(self.dir, "index.html.orig"))
                elif change == "directory":
                    os.mkdir(os.path.join(self.dir, "index.html.orig"))
                for args, status, err in runs:
                    result = self.run_here(*args)
                    self.assertEqual((result.status, result.err), (status, err))
                got = self.files()
                for file, data in after.items():
                    self.assertEqual(got.get(file), data, file)

    def test_a_page_whose_original_cannot_be_made_stays_in_the_temporary_file(self):
        # The name leaves room for .bak but not for .orig: the page by hand stays, and the new
        # page is kept where it was written, as when it cannot be renamed.
        name = "p" * 246 + ".html"
        self.tree({"a.html": DOC, name: HAND})
        result = self.run_here("-f", "-o", name)
        self.assertEqual((result.status, result.err), (1, (
            b"%s.orig: cannot keep the page not written by brindlemap: File name too long; "
            b"left as it is\n{bin}: the new page was left in .~tmpfile~\n" % name.encode())
            .replace(b"{bin}", BIN.encode())))
        got = self.files()
        self.assertEqual(sorted(got), [".~tmpfile~", "a.html", name])
        self.assertEqual(got[name], HAND.encode())
        self.assertIn(b'<a href="a.html">', got[".~tmpfile~"])

    def test_unreadable_page_is_taken_for_one_by_hand(self):
        self.need_second_user()
        if run(["-V"], self.dir, prefix=AS_NOBODY).status != 0:
            self.skipTest("the program cannot be run as another user from where it is")
        self.tree({"a.html": DOC, "index.html": HAND})
        for name in ("", "a.html", "index.html"):
            os.chown(os.path.join(self.dir, name), NOBODY, NOBODY)
        os.chmod(os.path.join(self.dir, "index.html"), 0)
        result = run(["-f"], self.dir, prefix=AS_NOBODY)
        # Listed as a document, it is reported as one that cannot be read.
        self.assertEqual((result.status, result.err), (0, b"index.html: Permission denied\n"
                         b"index.html was not written by brindlemap: kept as index.html.orig\n"))
        self.assertEqual(self.files()["index.html.orig"], HAND.encode())

    def test_every_output_by_hand_is_kept_once(self):
        base = "--base-url=https://example.org/"
        cases = [
            ("JSON over a page by hand", ["--format=json", "-o", "index.html"], "index.html"),
            ("a sitemap by hand", ["--format=sitemap", base], "sitemap.xml"),
            ("a feed by hand", ["--format=atom", base], "feed.atom"),
        ]
        for name, args, output in cases:
            with self.subTest(name):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                self.tree({"a.html": DOC, output: HAND})
                first = self.run_here(*args, "-f")
                self.assertEqual((first.status, first.err), (0, (
                    "%s was not written by brindlemap: kept as %s.orig\n" % (output, output)
                ).encode()))
                # The second run replaces the program's own listing, which carries its mark.
                second = self.run_here(*args, "-f")
                self.assertEqual((second.status, second.err), (0, b""))
                files = self.files()
                self.assertEqual(files[output + ".orig"], HAND.encode())
                self.assertNotEqual(files[output], HAND.encode())

    # -- a careless user's tree and outputs -----------------------------------------------------

    def test_a_document_that_cannot_be_read_costs_only_its_directory(self):
        if not os.path.exists("/proc/self/mem"):
            self.skipTest("no /proc/self/mem to fail a read here")
        self.tree({"a.html": DOC, "bad/index.html": "old page", "bad/b.html": DOC,
                   "good/c.html": DOC})
        os.symlink("/proc/self/mem", os.path.join(self.dir, "bad", "mem.html"))
        result = self.run_here("-r", "-f", "-q")
        self.assertEqual((result.status, result.err),
                         (2, b"input in flex scanner failed\nbad/mem.html: Input/output error\n"))
        files = self.files()
        self.assertEqual(files["bad/index.html"], b"old page")
        self.assertNotIn("bad/index.html.bak", files)
        self.assertIn(b"c.html", files["good/index.html"])
        self.assertIn(b"a.html", files["index.html"])

    def test_leftovers_and_missing_directories(self):
        cases = [
            # (name, files, args, status, err, names that must be gone afterwards)
            ("a staging name left by a killed run goes", {".~tmpbak~": "stale"}, ["-f", "-q"], 0,
             b"", [".~tmpbak~"]),
            ("a missing output directory is named", {}, ["-f", "-q", "-o", "pub/index.html"], 1,
             b"%s: Could not open temp file pub/index.html!\npub/.~tmpfile~: No such file or "
             b"directory\npub: the output's directory does not exist\n" % BIN.encode(),
             ["pub"]),
        ]
        for name, files, args, status, err, gone in cases:
            with self.subTest(name):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                self.tree(dict({"a.html": DOC}, **files))
                result = self.run_here(*args)
                self.assertEqual((result.status, result.err), (status, err))
                for each in gone:
                    self.assertFalse(os.path.lexists(os.path.join(self.dir, each)), each)

    # -- any depth ----------------------------------------------------------------------------

    def deep_tree(self, depth):
        """A chain of depth directories "d" below a new directory, the document at its bottom;
        returns the chain's top. Made with a descriptor per step: no path grows with depth."""
        top = os.path.join(self.dir, "deep%d" % depth)
        os.mkdir(top)
        # rm walks a tree of any depth; the test's own clean-up could not.
        self.addCleanup(subprocess.run, ["rm", "-rf", top])
        fd = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
        for _ in range(depth):
            os.mkdir("d", dir_fd=fd)
            sub = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = sub
        doc = os.open("deep.html", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
        os.write(doc, b"<title>At the bottom</title>")
        os.close(doc)
        os.close(fd)
        return top

    def test_trees_far_deeper_than_the_open_file_limit(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        # 20,000 levels under a limit above the depth (where a walk holding a descriptor per
        # level ran out of stack), and 2,000 under one far below the depth (where it ran out
        # of descriptors). Either shows the fault; the deep one costs a page per level.
        for depth, limit in ((20000, max(soft, min(hard, 20000 + 100))), (2000, 64)):
            with self.subTest(depth=depth, limit=limit):
                top = self.deep_tree(depth)
                result = run(["-r", "-q", "-f"], top, timeout=900, preexec_fn=lambda: (
                    resource.setrlimit(resource.RLIMIT_NOFILE, (limit, hard))))
                self.assertEqual((result.status, result.err), (0, b""))
                with open(os.path.join(top, "index.html"), "rb") as f:
                    self.assertIn(b'href="d/index.html"', f.read())
                fd = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
                for _ in range(depth):
                    sub = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
                    os.close(fd)
                    fd = sub
                page = os.open("index.html", os.O_RDONLY, dir_fd=fd)
                os.close(fd)
                with os.fdopen(page, "rb") as f:
                    self.assertIn(b"At the bottom", f.read())

    def test_many_threads_under_a_low_file_limit_never_run_out(self):
        # Threads that each hold a few directories can take every descriptor between them: the
        # run still ends well (a folder it could not open is only written again), but nothing
        # is left for what else needs one, and it must not come to that.
        if not can_trace():
            self.skipTest("strace cannot trace here")
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        top = self.deep_tree(300)
        log = os.path.join(self.dir, "trace")
        for _ in range(2):  # the first run, then the re-run that looks at every folder
            result = run(["-r", "-q", "-f", "-j16"], top, prefix=strace_prefix(log) + [
                "-e", "trace=openat,dup,fcntl,pipe,pipe2,socket"],
                preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (64, hard)))
            self.assertEqual((result.status, result.err), (0, b""))
            with open(log, "rb") as f:
                self.assertNotIn(b"EMFILE", f.read())

if __name__ == "__main__":
    unittest.main()
