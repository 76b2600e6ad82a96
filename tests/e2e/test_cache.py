"""Re-runs over a tree with its read cache: a run that changes nothing writes nothing, a change
rewrites only what it touches and gives what a run without the cache gives, a racy or damaged
entry or file is read again, a killed write leaves the old cache; and --watch follows the tree."""

import json
import os
import re
import shutil
import signal
import subprocess
import time
import unittest

from e2e_util import (BIN, CACHE, E2ETest, can_trace, environment, named_pieces, read_tree,
                      run, strace_prefix)


def doc(title, body="text"):
    return f"<html><head><title>{title}</title></head><body><h1>{title}</h1><p>{body}</p></body></html>\n"


# The one tree of these tests: documents at the top, in a folder and one below it.
TREE = {
    "top.html": doc("Top"),
    "guide/intro.html": doc("Intro"),
    "guide/setup.html": doc("Setup"),
    "guide/deep/api.html": doc("Api"),
    "guide/deep/faq.html": doc("Faq"),
    "other/notes.html": doc("Notes"),
}

ARGS = {"classic": ["-r", "-f", "-q"], "modern": ["-r", "-f", "-q", "--layout=modern"]}
# The tree's listings, one file at the top each, through the same cache.
ARGS.update({fmt: ["-r", "-f", "-q", f"--format={fmt}", "--base-url=https://example.org/"]
             for fmt in ("json", "atom", "sitemap")})
# Several listings of the top folder in one run, each under its own name.
ARGS["several"] = ["-f", "-q", "--format=json,atom,sitemap", "--base-url=https://example.org/"]


def older(root, seconds=10):
    """Sets every document's times back, so none is within the tick of the run that reads it."""
    when = time.time() - seconds
    for top, _, names in os.walk(root):
        for name in names:
            if name.endswith(".html"):
                os.utime(os.path.join(top, name), (when, when))


def stamps(root):
    """{name: (inode, mtime_ns)} of every file below root, the cache's included."""
    out = {}
    for top, _, names in os.walk(root):
        for name in names:
            path = os.path.join(top, name)
            st = os.lstat(path)
            out[os.path.relpath(path, root)] = (st.st_ino, st.st_mtime_ns)
    return out


class CacheBase(E2ETest):
    def setUp(self):
        super().setUp()
        self.logdir = os.path.join(self.dir, "..", os.path.basename(self.dir) + "-logs")
        os.makedirs(self.logdir)
        self.addCleanup(shutil.rmtree, self.logdir, ignore_errors=True)
        self.top = os.path.join(self.dir, "tree")
        os.makedirs(self.top)

    def fixture(self):
        shutil.rmtree(self.top)
        os.makedirs(self.top)
        for name, data in TREE.items():
            path = os.path.join(self.top, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(data)
        older(self.top)

    def brindlemap(self, args, prefix=()):
        return run(args, self.top, prefix=prefix)

    def without_cache(self, args):
        """The tree's outputs as a run without any cache makes them from the tree as it is now
        (pages and all), in a copy."""
        copy = os.path.join(self.dir, "copy")
        shutil.rmtree(copy, ignore_errors=True)
        shutil.copytree(self.top, copy, symlinks=True, ignore=shutil.ignore_patterns(CACHE, "*~"))
        for top, _, names in os.walk(copy):
            for name in names:
                if name.endswith(".bak"):
                    os.unlink(os.path.join(top, name))
        result = run(args + ["--no-cache"], copy)
        self.assertEqual((result.status, result.err), (0, b""))
        self.assertNotIn(CACHE, os.listdir(copy))
        return {n: d for n, d in read_tree(copy).items() if not n.endswith(".bak")}

    def outputs(self):
        return {n: d for n, d in read_tree(self.top).items() if not n.endswith(".bak")}

    def traced(self, args):
        """Runs under strace; returns the result and the calls in the tree that open, rename,
        link or unlink."""
        log = os.path.join(self.logdir, "trace")
        result = self.brindlemap(args, prefix=strace_prefix(log) + [
            "-e", "trace=openat,rename,renameat,renameat2,unlink,unlinkat,linkat,getdents64"])
        with open(log) as f:
            calls = f.read().splitlines()
        # Files a sanitizer's runtime makes for itself elsewhere are not the run's.
        elsewhere = re.compile(r'"/(?!%s)' % re.escape(self.top.lstrip("/")))
        return result, [c for c in calls if not elsewhere.search(c)]



class Cache(CacheBase):
    def test_a_run_that_changes_nothing_writes_nothing(self):
        if not can_trace():
            self.skipTest("strace cannot attach here")
        for layout, args in ARGS.items():
            with self.subTest(layout=layout):
                self.fixture()
                # The second run reads the pages the first wrote as documents; apart by more
                # than a clock tick, so that none of them is racy for the third.
                for _ in range(2):
                    self.assertEqual(self.brindlemap(args).status, 0)
                    time.sleep(0.05)
                before, files = stamps(self.top), read_tree(self.top, cache=True)
                expected = self.without_cache(args)
                result, calls = self.traced(args)
                self.assertEqual((result.status, result.err), (0, b""))
                self.assertEqual((stamps(self.top), read_tree(self.top, cache=True)),
                                 (before, files))
                self.assertEqual([c for c in calls if re.search(r"rename|unlink|link", c)], [])
                # No file of the tree is opened for writing, so none is written to.
                self.assertEqual([c for c in calls if re.search(r"O_WRONLY|O_RDWR|O_CREAT", c)],
                                 [])
                # No document is opened: each is known by its status alone.
                self.assertEqual([c for c in calls if re.search(r'"[a-z]+\.html"', c)
                                  and "index.html" not in c], [])
                # A classic tree's pages are not even read: none of their inputs changed.
                if layout == "classic":
                    self.assertEqual([c for c in calls if '"index.html"' in c], [])
                    # Of the four folders only the top, where the cache itself was written
                    # last time, is listed again: the others' listings come from the cache.
                    self.assertLessEqual(len([c for c in calls if c.startswith("getdents64")
                                              or " getdents64(" in c]), 2)
                self.assertEqual(self.outputs(), expected)

    def test_each_change_rewrites_what_it_touches_and_gives_what_no_cache_gives(self):
        def edit(top):
            with open(os.path.join(top, "guide/deep/api.html"), "w") as f:
                f.write(doc("Api changed"))

        def same_size(top):
            # Same size, its times set back to what they were: only the status change time
            # tells, and it is part of the key.
            path = os.path.join(top, "guide/deep/api.html")
            st = os.stat(path)
            with open(path, "w") as f:
                f.write(doc("Apx"))
            os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))

        def add(top):
            with open(os.path.join(top, "guide/deep/new.html"), "w") as f:
                f.write(doc("New"))

        def remove(top):
            os.unlink(os.path.join(top, "guide/deep/faq.html"))

        def rename(top):
            os.rename(os.path.join(top, "guide/deep/faq.html"),
                      os.path.join(top, "guide/deep/questions.html"))

        def new_folder(top):
            os.makedirs(os.path.join(top, "added/inner"))
            with open(os.path.join(top, "added/inner/x.html"), "w") as f:
                f.write(doc("X"))

        cases = [("an edit", edit), ("a same-size rewrite", same_size), ("an added document", add),
                 ("a removed document", remove), ("a renamed document", rename),
                 ("a new folder", new_folder)]
        for layout, args in ARGS.items():
            for what, change in cases:
                with self.subTest(layout=layout, change=what):
                    self.fixture()
                    for _ in range(2):
                        self.assertEqual(self.brindlemap(args).status, 0)
                    before = read_tree(self.top)
                    times = stamps(self.top)
                    change(self.top)
                    expected = self.without_cache(args)
                    result = self.brindlemap(args)
                    self.assertEqual((result.status, result.err), (0, b""))
                    after = read_tree(self.top)
                    self.assertEqual(self.outputs(), expected)
                    now = stamps(self.top)
                    # Every output left alone has its old bytes and times; one rewritten has new
                    # bytes and a backup of the old ones.
                    for name, data in after.items():
                        if name.endswith(".bak") or name not in before or name.endswith(".html") \
                                and not name.endswith("index.html"):
                            continue
                        if data == before[name]:
                            self.assertEqual(now[name], times[name], name)
                        elif name.endswith("index.html") or layout not in ("classic", "modern"):
                            self.assertEqual(after[name + ".bak"], before[name], name)
                    self.assertNotEqual(after, before)

    def test_a_page_changed_or_removed_by_hand_is_made_again(self):
        def edit(top):
            with open(os.path.join(top, "guide/deep/index.html"), "ab") as f:
                f.write(b"<!-- by hand -->\n")

        def remove(top):
            os.unlink(os.path.join(top, "guide/index.html"))

        def backup(top):
            # A backup replaced by a link: the folder's page is refused as without a cache.
            path = os.path.join(top, "other/index.html.bak")
            if os.path.exists(path):
                os.unlink(path)
            os.symlink("notes.html", path)

        for what, change, status in (("an edited page", edit, 0), ("a removed page", remove, 0),
                                     ("a backup that is a link", backup, 1)):
            with self.subTest(what):
                self.fixture()
                for _ in range(3):
                    self.assertEqual(self.brindlemap(ARGS["classic"]).status, 0)
                    time.sleep(0.05)
                change(self.top)
                copy = os.path.join(self.dir, "copy")
                shutil.rmtree(copy, ignore_errors=True)
                shutil.copytree(self.top, copy, symlinks=True,
                                ignore=shutil.ignore_patterns(CACHE, "*~"))
                want = run(ARGS["classic"] + ["--no-cache"], copy)
                result = self.brindlemap(ARGS["classic"])
                self.assertEqual((result.status, result.err.replace(self.top.encode(), b"")),
                                 (status, want.err.replace(copy.encode(), b"")))
                self.assertEqual(result.status, want.status)
                self.assertEqual(self.outputs(),
                                 {n: d for n, d in read_tree(copy).items()
                                  if not n.endswith(".bak")})

    def test_no_question_when_nothing_would_change(self):
        # Without -f the run asks before it overwrites; over a tree whose pages all stand as they
        # would be made it asks nothing and writes nothing. A change brings the question back.
        self.fixture()
        for _ in range(3):
            self.assertEqual(self.brindlemap(ARGS["classic"]).status, 0)
            time.sleep(0.05)
        before = stamps(self.top)
        quiet = self.brindlemap(["-r"])
        self.assertEqual((quiet.status, quiet.out, quiet.err), (0, b"", b""))
        self.assertEqual(stamps(self.top), before)
        with open(os.path.join(self.top, "guide/intro.html"), "w") as f:
            f.write(doc("Intro changed"))
        asked = run(["-r"], self.top, stdin=b"abort\n")
        self.assertIn(b"overwrite them? (yes|no|abort)", asked.out + asked.err)
        self.assertNotEqual(asked.status, 0)
        self.assertNotIn(b"Intro changed", read_tree(self.top)["guide/index.html"])
        answered = run(["-r"], self.top, stdin=b"yes\n")
        self.assertEqual(answered.status, 0)
        self.assertIn(b"Intro changed", read_tree(self.top)["guide/index.html"])

    def test_a_racy_entry_is_read_again(self):
        # A document changed at or after the tick of the run that read it could change again
        # unseen; a time in the future stands for that.
        if not can_trace():
            self.skipTest("strace cannot attach here")
        self.fixture()
        future = time.time() + 3600
        os.utime(os.path.join(self.top, "guide/intro.html"), (future, future))
        # The priming runs a clock tick apart, so that only the document in the future is racy
        # for the third, not the others that the fixture has just written.
        for _ in range(2):
            self.assertEqual(self.brindlemap(ARGS["classic"]).status, 0)
            time.sleep(0.05)
        result, calls = self.traced(ARGS["classic"])
        self.assertEqual(result.status, 0)
        opened = [m.group(1) for m in (re.search(r'openat\(\d+, "([a-z]+\.html)", O_RDONLY', c)
                                       for c in calls) if m and m.group(1) != "index.html"]
        self.assertEqual(opened, ["intro.html"])

    def test_other_options_read_everything_anew(self):
        self.fixture()
        self.assertEqual(self.brindlemap(ARGS["classic"]).status, 0)
        for args in (ARGS["modern"], ARGS["classic"] + ["--exclude=faq*"],
                     ARGS["classic"] + ["-I"], ARGS["classic"] + ["-T", "Another title"],
                     ARGS["classic"] + ["--sort=title"]):
            with self.subTest(args=args):
                expected = self.without_cache(args)
                result = self.brindlemap(args)
                self.assertEqual((result.status, result.err), (0, b""))
                self.assertEqual(self.outputs(), expected)

    def test_a_damaged_or_hostile_cache_is_not_used(self):
        prog = BIN.encode()

        def flip(path):
            with open(path, "r+b") as f:
                f.seek(80)
                byte = f.read(1)
                f.seek(80)
                f.write(bytes([byte[0] ^ 1]))

        def cut(path):
            os.truncate(path, 70)

        def foreign(path):
            with open(path, "wb") as f:
                f.write(b"<html>not a cache</html>\n")

        def link(path):
            os.unlink(path)
            os.symlink("top.html", path)

        def fifo(path):
            os.unlink(path)
            os.mkfifo(path)

        def theirs(path):
            os.chown(path, 65534, 65534)

        cases = [("a flipped byte", flip, b"damaged", True),
                 ("cut short", cut, b"damaged", True),
                 ("another file", foreign, b"not a cache file", True),
                 ("a link", link, b"a symbolic link", False),
                 ("a FIFO", fifo, b"not a regular file", False),
                 ("another user's file", theirs, b"another user's file", False)]
        for what, spoil, why, rebuilt in cases:
            if what == "another user's file" and os.geteuid() != 0:
                continue
            with self.subTest(what):
                self.fixture()
                self.assertEqual(self.brindlemap(ARGS["classic"]).status, 0)
                cache = os.path.join(self.top, CACHE)
                spoil(cache)
                with open(os.path.join(self.top, "top.html"), "w") as f:
                    f.write(doc("Top changed"))
                expected = self.without_cache(ARGS["classic"])
                result = self.brindlemap(ARGS["classic"])
                self.assertEqual((result.status, result.err),
                                 (0, prog + b": " + CACHE.encode() + b": " + why +
                                  b": not used; every document is read\n"))
                self.assertEqual(self.outputs(), expected)
                # Rebuilt when it was a damaged file of ours; anything else is left as it is.
                again = self.brindlemap(ARGS["classic"])
                self.assertEqual((again.status, again.err == b""), (0, rebuilt))
                if what == "a link":
                    self.assertTrue(os.path.islink(cache))
                if what == "a FIFO":
                    self.assertTrue(os.path.exists(cache) and not os.path.isfile(cache))

    def test_a_wide_tree_after_changes_gives_what_no_cache_gives(self):
        # A folder of many folders has them looked up at once (on the -j threads): each change
        # to one of them is seen as a walk of its own would see it.
        def add(top):
            with open(os.path.join(top, "wide/f03/new.html"), "w") as f:
                f.write(doc("New"))

        def remove(top):
            os.unlink(os.path.join(top, "wide/f04/page.html"))

        def below(top):
            os.makedirs(os.path.join(top, "wide/f05/below"))
            with open(os.path.join(top, "wide/f05/below/b.html"), "w") as f:
                f.write(doc("Below"))

        def rename(top):
            os.rename(os.path.join(top, "wide/f06"), os.path.join(top, "wide/g06"))

        for what, change in (("an added document", add), ("a removed document", remove),
                             ("a new folder below one", below), ("a renamed folder", rename)):
            for args in (ARGS["classic"], ARGS["json"]):
                with self.subTest(change=what, args=args):
                    self.fixture()
                    for i in range(70):
                        os.makedirs(os.path.join(self.top, "wide/f%02d" % i))
                        with open(os.path.join(self.top, "wide/f%02d/page.html" % i), "w") as f:
                            f.write(doc("Page %d" % i))
                    older(self.top)
                    for _ in range(2):
                        self.assertEqual(self.brindlemap(args).status, 0)
                    change(self.top)
                    expected = self.without_cache(args)
                    result = self.brindlemap(args)
                    self.assertEqual((result.status, result.err), (0, b""))
                    self.assertEqual(self.outputs(), expected)

    def test_a_deep_tree_costs_its_cache_what_it_holds(self):
        # A folder goes by a name of fixed size in the cache, not by its path: 200 levels of
        # 16-byte names would take about 340 KB of paths alone, where each folder's record
        # takes a few hundred bytes.
        shutil.rmtree(self.top)
        os.makedirs(self.top)
        levels, name = 200, "level-of-a-tree"
        fd = os.open(self.top, os.O_RDONLY | os.O_DIRECTORY)
        for level in range(levels):
            with open(os.open("at.html", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd), "w") as f:
                f.write(doc("Level %d" % level))
            os.mkdir(name, dir_fd=fd)
            sub = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = sub
        os.close(fd)
        older(self.top)
        for _ in range(2):
            self.assertEqual(self.brindlemap(ARGS["classic"]).status, 0)
            time.sleep(0.05)
        self.assertLess(os.path.getsize(os.path.join(self.top, CACHE)), levels * 512)
        before = stamps(self.top)
        expected = self.without_cache(ARGS["classic"])
        result = self.brindlemap(ARGS["classic"])
        self.assertEqual((result.status, result.err), (0, b""))
        self.assertEqual(stamps(self.top), before)
        self.assertEqual(self.outputs(), expected)

    def test_a_run_killed_while_writing_the_cache_leaves_the_old_one(self):
        # Documents touched, not changed: the pages stay, so the cache is the one file written;
        # the run is killed at each step of writing it.
        if not can_trace():
            self.skipTest("strace cannot attach here")
        for step in ("write", "fsync", "renameat"):
            with self.subTest(step=step):
                self.fixture()
                self.assertEqual(self.brindlemap(ARGS["classic"]).status, 0)
                self.assertEqual(self.brindlemap(ARGS["classic"]).status, 0)
                old = read_tree(self.top, cache=True)[CACHE]
                older(self.top, 5)
                log = os.path.join(self.logdir, "kill")
                rule = f"{step}:signal=SIGKILL"
                if step == "write":
                    rule = "write:signal=SIGKILL:when=1"
                result = self.brindlemap(ARGS["classic"], prefix=strace_prefix(log, rule))
                self.assertEqual(result.status, -signal.SIGKILL, result)
                self.assertEqual(read_tree(self.top, cache=True)[CACHE], old)
                # The next run takes over what the killed one left, says nothing, and leaves
                # nothing stray.
                expected = self.without_cache(ARGS["classic"])
                again = self.brindlemap(ARGS["classic"])
                self.assertEqual((again.status, again.err), (0, b""))
                self.assertEqual([n for n in os.listdir(self.top) if "~" in n], [])
                self.assertEqual(self.outputs(), expected)


class Watch(CacheBase):
    """--watch, each wait bounded: the test fails if what it waits for does not come in time."""

    def start(self, *args):
        proc = subprocess.Popen([BIN, "-r", "-f", "-v", "--watch"] + list(args), cwd=self.top,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                env=environment())
        self.addCleanup(self.stop, proc)
        return proc

    def stop(self, proc):
        if proc.poll() is None:
            proc.kill()
            proc.wait(10)

    def until(self, check, what, seconds=10):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if check():
                return
            time.sleep(0.02)
        self.fail(f"not within {seconds} s: {what}")

    def page(self, folder):
        try:
            with open(os.path.join(self.top, folder, "index.html"), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def test_edits_new_folders_bursts_and_the_end(self):
        self.fixture()
        proc = self.start()
        self.until(lambda: os.path.exists(os.path.join(self.top, CACHE)), "the first run")
        time.sleep(0.2)
        first = os.stat(os.path.join(self.top, CACHE))
        # An edit.
        with open(os.path.join(self.top, "guide/deep/api.html"), "w") as f:
            f.write(doc("Api edited"))
        self.until(lambda: b"Api edited" in self.page("guide/deep"), "the edit's listing")
        # The cache's file, written by the first run, is not written again after every pass
        # (only once the tree is quiet a minute after that, and at the end).
        time.sleep(1.5)
        again = os.stat(os.path.join(self.top, CACHE))
        self.assertEqual((again.st_ino, again.st_mtime_ns), (first.st_ino, first.st_mtime_ns))
        # A folder made with documents already in it, deeper than one level.
        os.makedirs(os.path.join(self.top, "fresh/inner"))
        with open(os.path.join(self.top, "fresh/inner/early.html"), "w") as f:
            f.write(doc("Early"))
        self.until(lambda: b"Early" in self.page("fresh/inner"), "the new folder's listing")
        self.until(lambda: b'href="fresh/index.html"' in self.page(""), "the link to it")
        # A burst larger than the kernel's event queue: lost events make a rescan.
        try:
            with open("/proc/sys/fs/inotify/max_queued_events") as f:
                limit = int(f.read())
        except OSError:
            limit = 16384
        if limit <= 100000:
            # Into a folder already watched, while the program is stopped: nothing reads the
            # queue until it is full.
            os.kill(proc.pid, signal.SIGSTOP)
            burst = os.path.join(self.top, "other")
            for i in range(limit // 2 + 100):
                with open(os.path.join(burst, f"b{i:06d}.html"), "w") as f:
                    f.write(doc(f"B{i}"))
            os.kill(proc.pid, signal.SIGCONT)
            self.until(lambda: self.page("other").count(b'href="b') == limit // 2 + 100,
                       "the burst's listing", 60)
        # SIGTERM ends it between passes: status 0, nothing half written, the cache whole.
        proc.send_signal(signal.SIGTERM)
        proc.wait(30)
        err = proc.stderr.read()
        self.assertEqual(proc.returncode, 0, err)
        if limit <= 100000:
            self.assertEqual(err.count(b"events were lost"), 1, err)
        self.assertEqual([n for n in os.listdir(self.top) if "~" in n], [])
        expected = self.without_cache(ARGS["classic"])
        again = self.brindlemap(ARGS["classic"])
        self.assertEqual((again.status, again.err), (0, b""))
        self.assertEqual(self.outputs(), expected)

    def index(self):
        """The search index as it is: (its root's part, {piece name: text})."""
        with open(os.path.join(self.top, "search-index.js"), encoding="utf-8") as f:
            root = json.loads(f.read().split("brindlemapSearchIndex(", 1)[1].rsplit(");", 1)[0])
        folder = os.path.join(self.top, "search-index")
        pieces = {}
        for name in os.listdir(folder):
            try:
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    pieces[name] = f.read()
            except FileNotFoundError:
                pass  # replaced meanwhile
        return root, pieces

    def named(self, root):
        """The piece files root names."""
        return named_pieces(root)

    def test_a_modern_tree_updates_its_search_index_in_place(self):
        self.fixture()
        proc = self.start("--layout=modern")
        self.until(lambda: os.path.exists(os.path.join(self.top, CACHE)), "the first run")
        time.sleep(0.2)
        first, before = self.index()
        kept = stamps(os.path.join(self.top, "search-index"))
        # An edit with a word no other document has: its listing, then the pieces that hold
        # it under new names the root lists, the pieces they replace removed, the others left
        # as they were.
        with open(os.path.join(self.top, "guide/deep/api.html"), "w") as f:
            f.write(doc("Api edited", "zanzibar"))
        self.until(lambda: b"Api edited" in self.page("guide/deep"), "the edit's listing")
        def settled():
            # The root first, then the pieces it replaced go.
            root, pieces = self.index()
            return root != first and set(pieces) == self.named(root)
        self.until(settled, "the new root and its pieces")
        root, pieces = self.index()
        self.assertEqual(set(pieces), self.named(root))
        revised = set(pieces) - set(before)
        self.assertTrue(any("zanzibar" in pieces[n] for n in revised), pieces)
        self.assertFalse(any("zanzibar" in t for t in before.values()))
        now = stamps(os.path.join(self.top, "search-index"))
        self.assertEqual({n: kept[n] for n in pieces if n not in revised},
                         {n: now[n] for n in pieces if n not in revised})
        # A folder removed and one made: the one's documents leave the index, the other's come.
        shutil.rmtree(os.path.join(self.top, "other"))
        os.makedirs(os.path.join(self.top, "fresh"))
        with open(os.path.join(self.top, "fresh/new.html"), "w") as f:
            f.write(doc("Fresh", "quokka"))
        def shows(word):
            root, pieces = self.index()
            return set(pieces) == self.named(root) and any(word in t for t in pieces.values())
        self.until(lambda: shows("quokka") and not shows("Notes"), "the folders' documents")
        # The end: nothing half written; the next run without --watch makes the index whole, as a
        # run without any cache makes it.
        proc.send_signal(signal.SIGTERM)
        proc.wait(30)
        self.assertEqual(proc.returncode, 0, proc.stderr.read())
        self.assertEqual([n for n in os.listdir(self.top) if "~" in n], [])
        expected = self.without_cache(ARGS["modern"])
        again = self.brindlemap(ARGS["modern"])
        self.assertEqual((again.status, again.err), (0, b""))
        self.assertEqual(self.outputs(), expected)


if __name__ == "__main__":
    unittest.main()
