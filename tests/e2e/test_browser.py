"""Every link of a generated page, followed in headless Chromium, opens its own document.

Skips when Chromium, Node.js or the browser test's npm packages are missing, unless CI is set:
there a missing piece is a failure.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import unittest

from e2e_util import BIN, SOURCE, E2ETest, named_pieces, run
from test_cache import stamps
from test_modern import (AWKWARD, FIXED, MTIME, doc, make_fixture, make_tree_fixture,
                         site_documents)

BROWSER_DIR = os.path.join(SOURCE, "tests", "browser")
SCRIPT = os.path.join(BROWSER_DIR, "links.mjs")
MODERN_SCRIPT = os.path.join(BROWSER_DIR, "modern.mjs")
TREE_SCRIPT = os.path.join(BROWSER_DIR, "tree.mjs")
AXE_SCRIPT = os.path.join(BROWSER_DIR, "axe.mjs")
BIGLIST_SCRIPT = os.path.join(BROWSER_DIR, "biglist.mjs")
SEARCH_SCRIPT = os.path.join(BROWSER_DIR, "search.mjs")
TEMPLATES = os.path.join(SOURCE, "examples", "templates")
# Screenshots for a person to look at go into the build tree, beside the program.
ARTIFACTS = os.path.join(os.path.dirname(BIN), "artifacts")
CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
NODE = shutil.which("node")

# File names that break a link written without escaping, and a few ordinary ones.
DOCUMENTS = {
    "Q&A #2.html": "Questions and answers, part 2",
    "50% off.html": "Half price",
    "a?b.html": "A or B",
    "my page.html": "My page",
    "caf\u00e9.html": "Cafe menu",
    "javascript:alert(1).html": "Not a script",
    'say "hi".html': "Say hi",
    "x>y.html": "Greater",
    "it's (draft) + more;=@.html": "Draft",
    "alpha.html": "Alpha",
    "beta-2.html": "Beta two",
    "zeta_notes.html": "Zeta notes",
}


def missing():
    """What the browser test lacks on this machine, or None."""
    if CHROMIUM is None:
        return "no chromium on PATH"
    if NODE is None:
        return "no node on PATH"
    for package in ("playwright-core", "axe-core"):
        if not os.path.isdir(os.path.join(BROWSER_DIR, "node_modules", package)):
            return f"no tests/browser/node_modules/{package} (run tests/browser/setup)"
    return None


class BrowserLinks(E2ETest):
    def test_every_link_opens_its_document(self):
        self.tree({name: f"<html><head><title>{title}</title></head><body>{title}</body></html>\n"
                   for name, title in DOCUMENTS.items()})
        result = self.run_here("-f")
        self.assertEqual(result.status, 0, result)
        expected = os.path.join(self.dir, "expected.json")
        with open(expected, "w", encoding="utf-8") as f:
            json.dump(DOCUMENTS, f)
        proc = subprocess.run([NODE, SCRIPT, CHROMIUM, os.path.join(self.dir, "index.html"), expected],
                              capture_output=True, text=True, timeout=240)
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        self.assertEqual(proc.stdout.count("\nok ") + proc.stdout.startswith("ok "), len(DOCUMENTS),
                         proc.stdout)

    def follow(self, page, expected, root):
        """Follows every link of page; expected maps paths below root to titles or to
        {"title", "text"}."""
        path = os.path.join(self.dir, "expected-%d.json" % len(os.listdir(self.dir)))
        with open(path, "w", encoding="utf-8") as f:
            json.dump(expected, f)
        proc = subprocess.run([NODE, SCRIPT, CHROMIUM, page, path, root],
                              capture_output=True, text=True, timeout=240)
        self.assertEqual(proc.returncode, 0, page + "\n" + proc.stdout + proc.stderr)
        self.assertEqual(proc.stdout.count("ok "), len(expected), proc.stdout)

    def test_links_of_pages_elsewhere_and_of_a_tree(self):
        names = ["Q&A #2.html", "50% off.html", "my page.html", "caf\u00e9.html"]
        files = {}
        for top in ("docs", "docs/sub dir", "docs/sub dir/deep"):
            for name in names:
                files[f"{top}/{name}"] = (f"<html><head><title>{top} {name}</title></head>"
                                          f"<body>x</body></html>\n")
        self.tree(files)
        docs = os.path.join(self.dir, "docs")
        own = {name: f"docs {name}" for name in names}
        for output in ("../pub/index.html", os.path.join(self.dir, "abs", "page.html"),
                       "sub dir/deep/elsewhere.html"):
            with self.subTest(output=output):
                os.makedirs(os.path.dirname(os.path.join(docs, output)), exist_ok=True)
                result = self.run_here("-C", "docs", "-q", "-o", output)
                self.assertEqual(result.status, 0, result)
                self.follow(os.path.join(docs, output), own, docs)
        for name in ("sub dir/deep/elsewhere.html",):
            os.unlink(os.path.join(docs, name))
        result = self.run_here("-C", "docs", "-r", "-q")
        self.assertEqual(result.status, 0, result)
        index = "Hypertext File Index"
        pages = {
            "index.html": dict(own, **{"sub dir/index.html": {"title": index, "text": "sub dir/"}}),
            "sub dir/index.html": dict(
                {f"sub dir/{n}": f"docs/sub dir {n}" for n in names},
                **{"index.html": {"title": index, "text": "../"},
                   "sub dir/deep/index.html": {"title": index, "text": "deep/"}}),
            "sub dir/deep/index.html": dict(
                {f"sub dir/deep/{n}": f"docs/sub dir/deep {n}" for n in names},
                **{"sub dir/index.html": {"title": index, "text": "../"}}),
        }
        for page, expected in pages.items():
            with self.subTest(page=page):
                self.follow(os.path.join(docs, page), expected, docs)


class BrowserModernPage(E2ETest):
    def check_page(self, documents, titles, *args, shots=None):
        make_fixture(self.dir, documents)
        result = self.run_here("-q", "--layout=modern", *args,
                               env={"TZ": "UTC", "SOURCE_DATE_EPOCH": "1750000000"})
        self.assertEqual(result.status, 0, result)
        expected = os.path.join(self.dir, "expected.json")
        with open(expected, "w", encoding="utf-8") as f:
            json.dump(titles, f)
        command = [NODE, MODERN_SCRIPT, CHROMIUM, os.path.join(self.dir, "index.html"), expected]
        if shots:
            os.makedirs(shots, exist_ok=True)
            command.append(shots)
        proc = subprocess.run(command, capture_output=True, text=True, timeout=240,
                              env=dict(os.environ, TMPDIR=self.dir))
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        self.assertNotIn("FAIL", proc.stderr)
        return proc.stdout

    def test_awkward_names_and_hostile_titles(self):
        self.check_page({name: text for name, text, _ in AWKWARD},
                        {name: title for name, _, title in AWKWARD})

    def test_documents_of_every_kind_and_encoding(self):
        # The titles a reader sees, decoded; the redirect page is not on the page.
        from test_documents import FIXTURE
        titles = {"og.html": "Open Graph", "para.html": "First paragraph",
                  "table.html": "Only a table", "h1only.html": "Heading as <title>",
                  "nav-script.html": "Navigation and scripts",
                  "latin1-declared.html": "Caf\u00e9 cr\u00e8me",
                  "latin1-undeclared.html": "Na\u00efve fa\u00e7ade",
                  "cp1252-declared.html": "\u201cQuoted\u201d \u20ac price",
                  "cp1252-undeclared.html": "\u201eLow quotes\u201c undeclared",
                  "pilcrow.html": "Section signs"}
        for name, data in FIXTURE:
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(data)
        # The page script's checks sort a Date column too.
        titles["dated.html"] = "Dated"
        self.check_page({"dated.html": '<title>Dated</title><meta name="date" content="2025-01-02">'},
                        titles)

    def test_sample_site_with_screenshots(self):
        documents = site_documents()
        titles = {}
        for name, text in documents.items():
            titles[name] = text.split("<title>", 1)[1].split("</title>", 1)[0]
        out = self.check_page(documents, titles, "-d", shots=ARTIFACTS)
        for line in out.splitlines():
            if line.startswith("screenshot "):
                print(f"\n{line}", file=sys.stderr)
                self.assertTrue(os.path.getsize(line.split(" ", 1)[1]) > 0)

    def test_sorting_and_filtering_rows_across_groups(self):
        # 250 rows make three groups of the page's tbody; sizes repeat every 7 documents, so a
        # sort by size has ties; "rare" is in titles of the second and third groups only.
        documents = {}
        for n in range(250):
            title = f"Document {n:03d}" + (" rare" if 150 <= n < 160 or n == 240 else "")
            documents[f"doc{n:03d}.html"] = doc(title) + "<!-- -->" * (n % 7)
        make_fixture(self.dir, documents)
        result = self.run_here("-q", "--layout=modern", env=FIXED)
        self.assertEqual(result.status, 0, result)
        proc = subprocess.run([NODE, BIGLIST_SCRIPT, CHROMIUM, os.path.join(self.dir, "index.html"),
                               "rare"], capture_output=True, text=True, timeout=240,
                              env=dict(os.environ, TMPDIR=self.dir))
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        self.assertNotIn("FAIL", proc.stderr)


class BrowserTree(E2ETest):
    def test_finding_the_way_in_a_tree_opened_from_disk(self):
        make_tree_fixture(self.dir)
        result = self.run_here("-r", "-q", "--layout=modern", "-T", "Docs", env=FIXED)
        self.assertEqual(result.status, 0, result)
        case = {
            "pages": ["index.html", "std/index.html", "std/collections/index.html"],
            "from": "std/collections/index.html",
            "heading": "std / collections",
            "crumbs": [["Docs", "index.html"], ["std", "std/index.html"]],
            "folders": [["std", "3 documents"]],
            # A word start of a title in another folder, typed in another letter case.
            "query": "VE",
            "found": ["Vec in std", "std", "std/vec.html"],
            "none": "zzz",
        }
        path = os.path.join(self.dir, "case.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(case, f)
        proc = subprocess.run([NODE, TREE_SCRIPT, CHROMIUM, self.dir, path], capture_output=True,
                              text=True, timeout=240, env=dict(os.environ, TMPDIR=self.dir))
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        self.assertNotIn("FAIL", proc.stderr)

    def search_fixture(self):
        # Walk order: the top folder, then a/, b/, es/a/, many/. es/a/vec.html is a translated
        # copy of a/vec.html.
        documents = {
            "a/aaa.html": doc("Unrelated", description="Growable buffers"),
            "a/arc.html": doc("Arc pointer", description="Shared ownership"),
            "a/reserve.html": doc("try_reserve methods", description="Fallible allocation"),
            "a/vec.html": doc("Vec&lt;T&gt; type", description="A contiguous array"),
            "b/arch.html": doc("Architecture notes", description="How the parts fit"),
            "b/chart.html": doc("Growth chart"),
            "b/ecole.html": doc("\u00c9cole Normale", description="\u00c9tudes sup\u00e9rieures"),
            "b/lines.html": doc("First&#10;Second"),
            "es/a/vec.html": doc("Vec&lt;T&gt; tipo", description="A contiguous array"),
        }
        for n in range(55):
            documents[f"many/p{n:02d}.html"] = doc(f"Common page {n:02d}")
        # The same text and a word of it only: equal scores whatever their titles.
        for name, title in (("a/long.html", "Notes on a subject of many words"),
                            ("b/short.html", "Notes")):
            documents[name] = f"<html><head><title>{title}</title></head><body><p>striped</p></body></html>\n"
        for name, text in documents.items():
            os.makedirs(os.path.join(self.dir, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(self.dir, name), "w", encoding="utf-8") as f:
                f.write(text)
        result = self.run_here("-r", "-q", "--layout=modern", env=FIXED)
        self.assertEqual(result.status, 0, result)

    def run_search(self, cases, page=os.path.join("b", "index.html")):
        path = os.path.join(self.dir, "cases.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(cases, f)
        proc = subprocess.run([NODE, SEARCH_SCRIPT, CHROMIUM, os.path.join(self.dir, page), path],
                              capture_output=True, text=True, timeout=240,
                              env=dict(os.environ, TMPDIR=self.dir))
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        self.assertNotIn("FAIL", proc.stderr)
        return proc.stdout

    def test_what_the_search_box_finds(self):
        self.search_fixture()
        one, none = "1 match in the whole tree", "No document matches."
        cases = [
            # Word starts, a title before a mention; an exact word before the words it begins.
            ["grow", ["Growth chart", "Unrelated"], "2 matches in the whole tree"],
            ["arc", ["Arc pointer", "Architecture notes"], "2 matches in the whole tree"],
            ["ROWABLE", [], none],
            ["reserve", ["try_reserve methods"], one],
            # A name typed joined or as it is written.
            ["tryreserve", ["try_reserve methods"], one],
            ["try_reserve", ["try_reserve methods"], one],
            # Every word needed; the translated copy after its original.
            ["VEC t", ["Vec<T> type", "Vec<T> tipo"], "2 matches in the whole tree"],
            ["vec contig", ["Vec<T> type", "Vec<T> tipo"], "2 matches in the whole tree"],
            ["vec zzz", [], none],
            # Accents and letter case folded.
            ["\u00e9cole", ["\u00c9cole Normale"], one],
            ["\u00c9TUDES", ["\u00c9cole Normale"], one],
            ["ecole", ["\u00c9cole Normale"], one],
            ["second fir", ["First Second"], one],
            # At equal scores the shorter title first, though a/ comes before b/.
            ["striped", ["Notes", "Notes on a subject of many words"], "2 matches in the whole tree"],
            # Five first, then ten more at a time; equal scores in walk order.
            ["common", ["Common page 0%d" % i for i in range(5)], "55 matches in the whole tree",
             False, 15],
        ]
        out = self.run_search(cases)
        self.assertEqual(out.count("ok "), len(cases) + 1, out)

    def test_a_damaged_or_missing_piece_is_said(self):
        self.search_fixture()
        pieces = os.path.join(self.dir, "search-index")
        words = sorted(n for n in os.listdir(pieces) if n.startswith("w"))
        displays = sorted(n for n in os.listdir(pieces) if n.startswith("d"))
        with open(os.path.join(pieces, words[0]), "w", encoding="utf-8") as f:
            f.write("brindlemapSearchIndex({\"piece\":0,\"words\":[")
        self.run_search([["common", [], "No document matches.", True]])
        self.search_fixture()
        for name in displays:
            with open(os.path.join(pieces, name), encoding="utf-8") as f:
                if "Common page 00" in f.read():
                    os.remove(os.path.join(pieces, name))
        # The words are there, the display data of the first results is not.
        self.run_search([["common", ["..."], "55 matches in the whole tree", True]],
                        page="index.html")

    def test_a_re_run_after_a_changed_title_replaces_only_the_pieces_of_its_words(self):
        # Enough documents for several word and display pieces: 600 pages of words of their own,
        # of many lengths, so that any change of the average lengths moves some of their scores.
        os.makedirs(os.path.join(self.dir, "more"))
        for n in range(600):
            words = " ".join(f"k{(n * 37 + i * 101) % 9000:04d}q " * (1 + i % 3)
                             for i in range(10 + n % 37))
            title = " ".join([f"Topic {n:03d}"] + ["extra"] * (n % 7))
            with open(os.path.join(self.dir, "more", f"t{n:03d}.html"), "w", encoding="utf-8") as f:
                f.write(f"<html><head><title>{title}</title></head><body><p>{words}</p>"
                        "</body></html>\n")
        self.search_fixture()
        pieces = os.path.join(self.dir, "search-index")
        chart = os.path.join(self.dir, "b", "chart.html")

        def older():
            # Every document a tick before the run, so that none is read again as racy.
            when = MTIME
            for top, _, names in os.walk(self.dir):
                for name in names:
                    if name.endswith(".html") and "index" not in name:
                        os.utime(os.path.join(top, name), (when, when))

        def rerun(*extra):
            result = self.run_here("-r", "-q", "-f", "--layout=modern", *extra, env=FIXED)
            self.assertEqual((result.status, result.err), (0, b""))

        def held():
            """{piece: text} of the index's pieces."""
            out = {}
            for name in os.listdir(pieces):
                with open(os.path.join(pieces, name), encoding="utf-8") as f:
                    out[name] = f.read()
            return out

        older()
        rerun()
        rerun()
        before, texts = stamps(self.dir), held()
        self.assertGreater(sum(n.startswith("w") for n in texts), 3, sorted(texts))
        self.assertGreater(sum(n.startswith("d") for n in texts), 3, sorted(texts))
        with open(chart, "w", encoding="utf-8") as f:
            # A longer title and text: the averages 0.3% and 0.8% longer.
            f.write(doc("Growth chart diagram").replace("</p>", " diagram" * 150 + "</p>"))
        older()
        os.utime(chart, (MTIME + 1, MTIME + 1))
        rerun()
        after, now = stamps(self.dir), held()
        replaced = {n for n in after if before.get(n) != after[n]}
        with open(os.path.join(self.dir, "search-index.js"), encoding="utf-8") as f:
            self.assertEqual(set(now), named_pieces(f.read()))
        gone = set(texts) - set(now)
        fresh = set(now) - set(texts)
        # The word pieces that hold the page's words (each scores otherwise), and its display
        # piece; nothing else of the index, though the average lengths changed. Every other
        # piece keeps its file.
        self.assertTrue(gone and fresh, (gone, fresh))
        for name in gone | fresh:
            text = texts.get(name) or now[name]
            with self.subTest(piece=name):
                self.assertTrue(re.search(r"growth|chart|diagram", text), text[:200])
        self.assertEqual(len([n for n in fresh if n.startswith("d")]), 1, fresh)
        self.assertEqual({os.path.join("search-index", n) for n in fresh} |
                         {"b/chart.html", "b/index.html", "b/index.html.bak", "search-index.js",
                          ".brindlemap-cache"}, replaced)
        # What it finds for the changed words is what a run without the cache, in a copy,
        # finds.
        cases = [["diagram", ["Growth chart diagram"], "1 match in the whole tree"],
                 ["chart diag", ["Growth chart diagram"], "1 match in the whole tree"],
                 ["grow", ["Growth chart diagram", "Unrelated"], "2 matches in the whole tree"]]
        self.assertEqual(self.run_search(cases).count("ok "), len(cases) + 1)
        copy = os.path.join(self.dir, "copy")
        shutil.copytree(self.dir, copy, ignore=shutil.ignore_patterns("copy", ".brindlemap-cache"))
        result = run(["-r", "-q", "-f", "--layout=modern", "--no-cache"], copy, env=FIXED)
        self.assertEqual((result.status, result.err), (0, b""))
        self.assertEqual(self.run_search(cases, page=os.path.join("copy", "b", "index.html"))
                         .count("ok "), len(cases) + 1)
        # That run scored with the tree's own statistics, not those the old root recorded.
        def scoring(top):
            with open(os.path.join(top, "search-index.js"), encoding="utf-8") as f:
                return json.loads(f.read().split("(", 1)[1].rsplit(")", 1)[0])["root"]["scoring"]
        self.assertEqual(scoring(self.dir)["documents"], scoring(copy)["documents"])
        self.assertNotEqual(scoring(self.dir)["lengths"], scoring(copy)["lengths"])

    def test_shipped_template_of_a_tree_has_no_accessibility_violations(self):
        make_tree_fixture(self.dir)
        result = self.run_here("-r", "-q", "-T", "Docs", "-t",
                               os.path.join(TEMPLATES, "modern.template"), env=FIXED)
        self.assertEqual(result.status, 0, result)
        pages = [os.path.join(self.dir, p) for p in ("index.html", "std/collections/index.html")]
        proc = subprocess.run([NODE, AXE_SCRIPT, CHROMIUM, *pages], capture_output=True, text=True,
                              timeout=240, env=dict(os.environ, TMPDIR=self.dir))
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        self.assertEqual(proc.stdout.count("ok "), 4, proc.stdout)


def setUpModule():
    lack = missing()
    if lack is not None:
        if os.environ.get("CI"):
            raise AssertionError(f"browser test cannot run in CI: {lack}")
        raise unittest.SkipTest(f"the browser test cannot run: {lack}; run tests/setup")

if __name__ == "__main__":
    unittest.main()
