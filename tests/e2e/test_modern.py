"""The modern layout, text written as text, the size, mtime and natural orders, and the template
additions (item styles, the title tag, HTML5 credits), through the built program."""

import html
import os
import re
import shutil
import unittest

from e2e_util import HOMEPAGE, SOURCE, E2ETest, assert_golden, check_html, named_pieces

SITE = os.path.join(SOURCE, "examples", "site")
TEMPLATES = os.path.join(SOURCE, "examples", "templates")
FIXED = {"SOURCE_DATE_EPOCH": "1750000000", "TZ": "UTC"}
# Modification times of the fixtures' documents: one a day from this moment on, in name order.
MTIME = 1735732800  # 2025-01-01 12:00:00 UTC


def doc(title=None, **meta):
    head = f"<title>{title}</title>\n" if title is not None else ""
    pairs = "".join(f'<meta name="{name}" content="{value}">\n' for name, value in meta.items())
    return f"<html><head>{head}{pairs}</head><body><p>{html.escape(str(title))}</p></body></html>\n"


# Awkward names and titles: file names that need escapes in a link, titles with markup, character
# references good and bad, quotes, non-ASCII text, and titles that would break a page copied raw.
# (file name, document, the title as a reader sees it on the page)
AWKWARD = [
    ("Q&A #2.html", doc("Questions &amp; answers &#8212; part 2", category="faq"),
     "Questions & answers \u2014 part 2"),
    ("caf\u00e9 \u2014 menu.html",
     doc("Caf\u00e9 menu: cr\u00e8me br\u00fbl\u00e9e", category="food & drink",
         author="Ren\u00e9e"), "Caf\u00e9 menu: cr\u00e8me br\u00fbl\u00e9e"),
    ("template.html", doc("How to use <template> elements", date="02/03/2025"),
     "How to use <template> elements"),
    ("script.html", doc("<script>alert(1)</script>"), "<script>alert(1)</script>"),
    ("comment.html", doc("<!--"), "<!--"),
    ('say "hi".html',
     doc('Say "hi" &bogus; & <b>bye</b>', description="Quotes &quot;double&quot; and 'single', _emph_"),
     'Say "hi" &bogus; & <b>bye</b>'),
    ("Chapter 10.html", doc("Chapter 10"), "Chapter 10"),
    ("Chapter 2.html", doc("Chapter 2"), "Chapter 2"),
    ("untitled.html", doc(), "untitled.html"),
    ("big.html", doc("Big") + "<!-- padding -->\n" * 2000, "Big"),
]


def make_fixture(directory, documents):
    """Writes documents ({name: text}) into directory with fixed times, one day apart by name."""
    for day, name in enumerate(sorted(documents)):
        path = os.path.join(directory, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(documents[name])
        seconds = MTIME + day * 86400
        os.utime(path, ns=(seconds * 10**9, seconds * 10**9))


def site_documents():
    documents = {}
    for name in os.listdir(SITE):
        if name.endswith(".html") and not name.startswith("index.html"):
            with open(os.path.join(SITE, name), encoding="utf-8") as f:
                documents[name] = f.read()
    return documents


def awkward_documents():
    return {name: text for name, text, _ in AWKWARD}


def rows(page):
    """The table rows of a modern page, as texts."""
    return re.findall(r"<tr><td.*?</tr>", page)


def titles(page):
    return re.findall(r'<td class="title"><a href="[^"]*">(.*?)</a></td>', page)


class ModernPage(E2ETest):
    def modern(self, documents, *args, env=FIXED, err=b""):
        make_fixture(self.dir, documents)
        result = self.run_here("--layout=modern", "-q", *args, "-", env=env)
        self.assertEqual(result.status, 0, result)
        self.assertEqual(result.err, err)
        return result.out.decode()

    def test_golden_pages(self):
        for documents, args, name in ((site_documents(), ["-d"], "modern-site.html"),
                                      (awkward_documents(), ["-T", "Odd <names> & \u00e9"],
                                       "modern-awkward.html")):
            with self.subTest(golden=name):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                assert_golden(self, self.modern(documents, *args), name)

    def test_what_the_options_change(self):
        site = site_documents()
        cases = [
            (["--lang=de"], '<html lang="de">', None),
            (["--charset=iso-8859-1"], '<meta charset="iso-8859-1">', '<meta charset="utf-8">'),
            (["--stylesheet=site.css"], '<link rel="stylesheet" href="site.css">\n</head>', "<style>"),
            (["-S"], '<title>Hypertext File Index</title>\n</head>', "<style>"),
            (["-T", "A & B <i>"], "<title>A &amp; B &lt;i&gt;</title>", None),
            (["-m"], '<a href="faq.html">Answers to the <strong>questions</strong> we hear most</a>',
             ">Description</th>"),
            (["--filter=category=guide"], "troubleshooting.html", "reference.html"),
            (["--sort=size", "--sortdir=rev"], 'data-sort="size" aria-sort="descending">Size',
             'aria-sort="ascending">'),
            ([], 'aria-sort="ascending">File', None),
            ([], f'<a href="{HOMEPAGE}">{HOMEPAGE}</a>', "<time datetime=\"2025-06-15"),
            (["-d"], 'Generated <time datetime="2025-06-15T15:06:40+00:00">2025-06-15 15:06</time>',
             None),
        ]
        for args, present, absent in cases:
            with self.subTest(args=args):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                page = self.modern(site, *args)
                self.assertIn(present, page)
                if absent is not None:
                    self.assertNotIn(absent, page)

    def test_order_follows_sort_options(self):
        documents = {"b.html": doc("Chapter 10") + "x" * 300, "a.html": doc("chapter 2"),
                     "c.html": doc("Chapter 1") + "x" * 100}
        cases = [
            ([], ["chapter 2", "Chapter 10", "Chapter 1"]),
            # The modern page sorts in natural order, with --natural or without.
            (["--sort=title"], ["Chapter 1", "chapter 2", "Chapter 10"]),
            (["--sort=title", "--natural"], ["Chapter 1", "chapter 2", "Chapter 10"]),
            (["--sort=size"], ["chapter 2", "Chapter 1", "Chapter 10"]),
            (["--sort=mtime", "--sortdir=rev"], ["Chapter 1", "Chapter 10", "chapter 2"]),
        ]
        for args, want in cases:
            with self.subTest(args=args):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                self.assertEqual(titles(self.modern(documents, *args)), want)

    def test_date_keys_follow_the_program_order(self):
        # The page sorts its date column by these keys alone, so they must order the rows as
        # --sort=date does, calling the same dates equal: both years below saturate.
        documents = {"a.html": doc("A", date="1/1/100000000000"),
                     "b.html": doc("B", date="1/1/99999999999"),
                     "c.html": doc("C", date="25/12/2001"), "d.html": doc("D", date="2001-04-03"),
                     "e.html": doc("E"), "f.html": doc("F", date="March 2025")}
        page = self.modern(documents, "--sort=date")
        self.assertEqual(titles(page), ["E", "D", "C", "F", "A", "B"])
        keys = re.findall(r'<td class="meta date" data-key="([0-8][0-9a-f]*)">', page)
        self.assertEqual(len(keys), 6)
        self.assertEqual(keys, sorted(keys))
        self.assertEqual(len(set(keys)), 5)  # A and B alike
        self.assertEqual(keys[-1], keys[-2])

    def test_rows_come_in_groups_of_a_hundred(self):
        # The script moves rows between the groups and the style sheet skips those out of sight;
        # the page itself must hold every row once, in order, a hundred to a group.
        for count, sizes in ((100, [100]), (201, [100, 100, 1])):
            with self.subTest(count=count):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                page = self.modern({f"d{n:03d}.html": doc(f"D{n:03d}") for n in range(count)})
                groups = re.findall(r"<tbody>\n(.*?)</tbody>", page, re.S)
                self.assertEqual([len(rows(g)) for g in groups], sizes)
                self.assertEqual(titles("".join(groups)), [f"D{n:03d}" for n in range(count)])

    def test_meta_columns_only_when_some_document_has_them(self):
        page = self.modern({"a.html": doc("A"), "b.html": doc("B", author="Ann")})
        self.assertIn(">Author</th>", page)
        self.assertNotIn(">Category</th>", page)
        self.assertNotIn(">Date</th>", page)
        self.assertIn('<td class="meta"></td>', page)
        # Only the documents listed count.
        shutil.rmtree(self.dir)
        os.mkdir(self.dir)
        page = self.modern({"a.html": doc("A", category="x", author="Ann"),
                            "b.html": doc("B", category="y")}, "--filter=category=y")
        self.assertIn(">Category</th>", page)
        self.assertNotIn(">Author</th>", page)

    def test_old_output_is_left_out_as_on_the_classic_page(self):
        documents = {"a.html": doc("A"), "index.html": doc("Old index"), "old.html": doc("Old")}
        for args, want in ((["-iold.html"], ["A", "Old index"]), ([], ["A", "Old"]),
                           (["-I"], ["A", "Old index", "Old"])):
            with self.subTest(args=args):
                self.assertEqual(titles(self.modern(documents, *args)), want)

    def test_empty_directory(self):
        page = self.modern({}, err=b"*.html: No such file or directory\n")
        self.assertIn('<p class="empty">(no files)</p>', page)
        self.assertNotIn("<table", page)
        self.assertNotIn("<script>", page)

    def test_progress_as_on_the_classic_page(self):
        make_fixture(self.dir, site_documents())
        # Standard error is a pipe here: no spinner on either page (test_trees runs it on a pty).
        self.assertEqual(self.run_here("--layout=modern", "-").err, self.run_here("-").err)
        self.assertEqual(self.run_here("--layout=modern", "-").err, b"")
        verbose = self.run_here("--layout=modern", "-v", "--filter=category=guide", "-").err
        self.assertIn(b"\nskipping reference.html\nskipping release-notes.html\n...\n", verbose)

    def test_unknown_layout_is_a_command_line_error(self):
        result = self.run_here("--layout=fancy", "-")
        self.assertEqual(result.status, 1, result)
        self.assertIn(b': unknown layout "fancy": --layout takes classic or modern\nTry ', result.err)
        self.assertNotIn(b"Usage: ", result.err)
        self.assertEqual(result.out, b"")


# A small documentation tree: titles that share " \u2014 Guide" (written as a character reference),
# descriptions with code spans and words joined by underscores, a meta day in both forms, and a
# folder whose documents have no meta description. (path, document)
TREE = [
    ("intro.html", doc("Introduction &#8212; Guide", description="Start with `try_reserve` here",
                       date="21/06/2025")),
    ("setup.html", doc("Setting up \u2014 Guide", description="The snake_case names, _stressed_",
                       date="2025-01-02")),
    ("std/vec.html", doc("Vec in std - Rust", date="March 2025")),
    ("std/collections/map.html", doc("HashMap in collections - Rust",
                                     description="A map; see `HashMap::new`")),
    ("std/collections/set.html", doc("HashSet in collections - Rust")),
]


def make_tree_fixture(directory):
    for day, (path, text) in enumerate(TREE):
        full = os.path.join(directory, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)
        seconds = MTIME + day * 86400
        os.utime(full, ns=(seconds * 10**9, seconds * 10**9))


class ModernTree(E2ETest):
    """The modern pages of a tree run: where each page is, the clean texts, the search index."""

    def run_tree(self, *args, status=0):
        make_tree_fixture(self.dir)
        result = self.run_here("-r", "-q", "--layout=modern", "-T", "Docs", *args, env=FIXED)
        self.assertEqual(result.status, status, result)
        return result

    def page(self, path):
        with open(os.path.join(self.dir, path), encoding="utf-8") as f:
            return f.read()

    def test_golden_tree_pages_and_index(self):
        self.run_tree()
        for path, name in (("index.html", "modern-tree-start.html"),
                           ("std/collections/index.html", "modern-tree-deep.html"),
                           ("search-index.js", "modern-tree-search.js")):
            with self.subTest(golden=name):
                assert_golden(self, self.page(path), name)

    def test_what_the_pages_show(self):
        self.run_tree()
        start, std, deep = (self.page(p) for p in ("index.html", "std/index.html",
                                                   "std/collections/index.html"))
        cases = [
            # Folders first, with their documents below; the heading and the way up.
            (start, '<li><a href="std/index.html">std</a> <span class="docs">3 documents</span></li>'),
            (std, '<h1>std</h1>'),
            (std, '<p class="up"><a href="../index.html" rel="up">Up to Docs</a></p>'),
            (deep, '<h1>std / collections</h1>'),
            (deep, '<li><a href="../../index.html">Docs</a></li><li><a href="../index.html">std</a>'
                   '</li><li aria-current="page">collections</li>'),
            # The shared suffix once under the heading, the full title in the tooltip.
            (start, '<p class="suffix">Guide</p>'),
            (start, '<a href="intro.html" title="Introduction \u2014 Guide">Introduction</a>'),
            (deep, '<p class="suffix">Rust</p>'),
            # Clean texts.
            (start, 'Start with <code>try_reserve</code> here'),
            (start, 'The snake_case names, <em>stressed</em>'),
            (start, '<time datetime="2025-06-21" title="21/06/2025">2025-06-21</time>'),
            (std, '<td class="meta date" data-key="37e900">March 2025</td>'),
            (deep, '<code>HashMap::new</code>'),
            # The search box on every page, its index found from there.
            (deep, 'data-root="../../" data-index="../../search-index.js"'),
        ]
        for page, want in cases:
            with self.subTest(want=want):
                self.assertIn(want, page)
        # std's only document has no meta description: its first paragraph describes it.
        self.assertIn('<td class="desc">Vec in std - Rust</td>', std)
        # A single title has no shared suffix.
        self.assertNotIn('class="suffix"', std)

    def test_full_titles_keep_the_suffix(self):
        self.run_tree("--full-titles")
        start = self.page("index.html")
        self.assertNotIn('class="suffix"', start)
        self.assertIn('<a href="intro.html">Introduction \u2014 Guide</a>', start)

    def test_search_index_replaces_only_its_own(self):
        self.run_tree()
        first = self.page("search-index.js")
        self.run_tree("-f")
        self.assertEqual(self.page("search-index.js"), first)
        with open(os.path.join(self.dir, "search-index.js"), "w", encoding="utf-8") as f:
            f.write("// my own script\n")
        result = self.run_tree("-f", status=1)
        self.assertIn(b"search-index.js: not replaced: it is not a search index this program wrote\n",
                      result.err)
        self.assertEqual(self.page("search-index.js"), "// my own script\n")
        self.assertEqual(self.page("index.html").count("<h1>Docs</h1>"), 1)

    def test_search_pieces_of_an_earlier_run_go(self):
        self.run_tree()
        pieces = os.path.join(self.dir, "search-index")
        before = set(os.listdir(pieces))
        self.assertTrue(before and all(re.fullmatch(r"[wd][0-9]+\.[0-9a-v]{6}\.js", n) for n in before),
                        before)
        # Each named in the root by a digest of its text: a piece of an earlier version's names
        # goes too, as does every piece whose text changed.
        self.assertEqual(before, named_pieces(self.page("search-index.js")))
        with open(os.path.join(pieces, "0123abcd.w0.js"), "w", encoding="utf-8") as f:
            f.write("old")
        intro = os.path.join(self.dir, "intro.html")
        with open(intro, encoding="utf-8") as f:
            text = f.read()
        with open(intro, "w", encoding="utf-8") as f:
            f.write(text.replace("Introduction", "Opening"))
        result = self.run_here("-r", "-q", "-f", "--layout=modern", "-T", "Docs", env=FIXED)
        self.assertEqual(result.status, 0, result)
        after = set(os.listdir(pieces))
        self.assertEqual(after, named_pieces(self.page("search-index.js")))
        self.assertTrue(before - after, (before, after))
        # Pieces go only into a directory of that name, never through a link.
        shutil.rmtree(pieces)
        os.symlink(self.dir, pieces)
        result = self.run_tree("-f", status=1)
        self.assertIn(b"search-index: not replaced: it is not a directory\n", result.err)
        self.assertTrue(os.path.islink(pieces))

    def test_classic_and_single_pages_have_no_search(self):
        make_tree_fixture(self.dir)
        result = self.run_here("-r", "-q", env=FIXED)
        self.assertEqual(result.status, 0, result)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "search-index.js")))
        result = self.run_here("-q", "--layout=modern", "-f", env=FIXED)
        self.assertEqual(result.status, 0, result)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "search-index.js")))
        self.assertNotIn('id="search"', self.page("index.html"))

    def test_breadcrumbs_tag_of_a_template(self):
        make_tree_fixture(self.dir)
        template = os.path.join(self.dir, "t.template")
        with open(template, "w", encoding="utf-8") as f:
            f.write("<html><body><!insert breadcrumbs><!insert list></body></html>\n")
        result = self.run_here("-r", "-q", "-T", "Docs", "-t", template, env=FIXED)
        self.assertEqual(result.status, 0, result)
        self.assertIn('<body><nav class="crumbs" aria-label="Folders above"><ol><li><a '
                      'href="../index.html">Docs</a></li><li aria-current="page">std</li></ol></nav>',
                      self.page("std/index.html"))
        self.assertIn("<html><body>\n<ul>", self.page("index.html"))


class TextAsText(E2ETest):
    # (title in the document, the classic page's link text with --escape-text)
    ESCAPES = [
        ("Fish &amp; chips", "Fish &amp; chips"),
        ("Dash &#8212; here", "Dash &#8212; here"),
        ("Hex &#x2014; too", "Hex &#x2014; too"),
        ("&bogus; entity", "&amp;bogus; entity"),
        ("Null &#0; ref", "Null &amp;#0; ref"),
        ("a < b > c", "a &lt; b &gt; c"),
        ('say "hi"', "say &quot;hi&quot;"),
        ("<b>bold</b>", "&lt;b&gt;bold&lt;/b&gt;"),
        ("caf\u00e9", "caf\u00e9"),
    ]

    def test_escape_text_on_the_classic_page(self):
        for title, want in self.ESCAPES:
            with self.subTest(title=title):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                make_fixture(self.dir, {"a.html": doc(title)})
                plain = self.run_here("-q", "-").out.decode()
                escaped = self.run_here("-q", "--escape-text", "-").out.decode()
                self.assertIn(f'<li><a href="a.html">{title}</a></li>', plain)
                self.assertIn(f'<li><a href="a.html">{want}</a></li>', escaped)
                # Beyond the link only the page title may change, and here it has nothing to.
                self.assertEqual(escaped.replace(want, title), plain)

    def test_escape_text_covers_page_title_and_meta_links(self):
        make_fixture(self.dir, {"a.html": doc("A", description="Read|<this>|now & _then_")})
        page = self.run_here("-q", "-m", "--escape-text", "-T", "<Docs>", "-").out.decode()
        self.assertIn("<title>&lt;Docs&gt;</title>", page)
        self.assertIn('content="&lt;Docs&gt;"', page)
        self.assertIn("<h1>&lt;Docs&gt;</h1>", page)
        self.assertIn('<li>Read<a href="a.html">&lt;this&gt;</a>now &amp; <em>then</em></li>', page)

    def test_charset_is_the_first_line_of_the_classic_head(self):
        make_fixture(self.dir, {"a.html": doc("A")})
        plain = self.run_here("-q", "-").out.decode()
        page = self.run_here("-q", "--charset=utf-8", "-").out.decode()
        self.assertTrue(page.startswith('<html>\n<head>\n\t<meta charset="utf-8">\n\t<title>'), page)
        self.assertEqual(page.replace('\n\t<meta charset="utf-8">', ""), plain)


class ClassicOrder(E2ETest):
    def test_size_mtime_and_natural_keys(self):
        # Names in byte order: a, b, c, d; sizes 3 0 2 1 (in hundreds); times by name.
        documents = {"a.html": doc("Item 10") + "x" * 300, "b.html": doc("item 9"),
                     "c.html": doc("Item 9") + "x" * 200, "d.html": doc("Item 1") + "x" * 100}
        cases = [
            (["--sort=size"], "bdca"),
            (["--sort=size", "--sortdir=rev"], "acdb"),
            (["--sort=mtime", "--sortdir=rev"], "dcba"),
            (["--sort=title"], "dacb"),
            (["--sort=title", "--natural"], "dcba"),
            (["--natural"], "abcd"),
        ]
        make_fixture(self.dir, documents)
        for args, want in cases:
            with self.subTest(args=args):
                page = self.run_here("-q", *args, "-").out.decode()
                self.assertEqual("".join(re.findall(r'<li><a href="(.)\.html">', page)), want)

    def test_equal_sizes_keep_the_selection_sort_order(self):
        # Equal keys: the first pass exchanges a and c, which carries a behind b (a stable sort
        # would give "cab").
        make_fixture(self.dir, {"a.html": doc("A") + "xx", "b.html": doc("B") + "xx",
                                "c.html": doc("C")})
        page = self.run_here("-q", "--sort=size", "-").out.decode()
        self.assertEqual("".join(re.findall(r'<li><a href="(.)\.html">', page)), "cba")


class TemplateAdditions(E2ETest):
    def template(self, text, *args):
        # a.html is 2150 bytes: "2.1 KiB".
        a = doc("A & <b>", description="Desc <x>", category="c&d", author="\u00c5sa",
                date="01/02/2025")
        a += "x" * (2150 - len(a.encode()))
        make_fixture(self.dir, {"a.html": a, "b.html": doc("Chapter 10"), "c.html": doc("Chapter 2")})
        with open(os.path.join(self.dir, "page.template"), "w", encoding="utf-8") as f:
            f.write(text)
        result = self.run_here("-q", "-t", "page.template", *args, "-", env=FIXED)
        self.assertEqual(result.status, 0, result)
        return result.out.decode(), result.err.decode()

    def test_item_fields(self):
        cases = [
            ("{link}", '<a href="a.html">A & <b></a>'),
            ("{href}|{file}", "a.html|a.html"),
            ("{title}", "A &amp; &lt;b&gt;"),
            ("{description}", "Desc &lt;x&gt;"),
            ("{category} {author} {date}", "c&amp;d \u00c5sa 01/02/2025"),
            ("{size}", "2.1 KiB"),
            ("{mtime}", "2025-01-01T12:00:00+00:00"),
            ("{{title}} {nope} {title", "{title}} {nope} {title"),
        ]
        for markup, want in cases:
            with self.subTest(markup=markup):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                with open(os.path.join(self.dir, "item.txt"), "w", encoding="utf-8") as f:
                    f.write(markup + "\n")
                page, err = self.template("<!insert list itemstyle=item.txt sortby=size sortreverse>")
                self.assertEqual(page.splitlines()[2], f"\t<li>{want}</li>")
                self.assertEqual(err, "")

    def test_title_tag_credits_html5_and_natural(self):
        page, err = self.template(
            "<title><!insert title></title>\n<!insert list natural sortby=title>"
            "<!insert credits html5 showurl showdate>", "-T", "Docs & <more>")
        self.assertEqual(err, "")
        self.assertTrue(page.startswith("<title>Docs &amp; &lt;more&gt;</title>\n"), page)
        self.assertEqual(re.findall(r'href="(.)\.html"', page), ["a", "c", "b"])
        self.assertTrue(page.endswith(
            '\n<div class="credits">\n\t<p><em>generated Sun Jun 15 15:06:40 2025 by '
            f'<code>brindlemap</code> version 2.1.4</em></p>\n\t<p><a href="{HOMEPAGE}">'
            f'{HOMEPAGE}</a></p>\n</div>\n'), page)

    def test_escape_text_reaches_template_lists(self):
        page, _ = self.template("<!insert list sortby=Filename>", "--escape-text")
        self.assertIn('<a href="a.html">A &amp; &lt;b&gt;</a>', page)

    def test_style_files_are_found_beside_the_template_first(self):
        make_fixture(self.dir, {"a.html": doc("A")})
        os.mkdir(os.path.join(self.dir, "t"))
        for where, text in (("t/s.liststyle", "<ol>\n</ol>\n<li>beside \n</li>\n"),
                            ("s.liststyle", "<ul>\n</ul>\n<li>here \n</li>\n"),
                            ("t/i.item", "[{file}]"), ("i.item", "({file})"),
                            ("only.item", "<{file}>")):
            with open(os.path.join(self.dir, where), "w") as f:
                f.write(text)
        with open(os.path.join(self.dir, "t", "p.template"), "w") as f:
            f.write("<!insert list liststyle=s.liststyle itemstyle=i.item>"
                    "<!insert list itemstyle=only.item>")
        result = self.run_here("-q", "-t", "t/p.template", "-")
        self.assertEqual(result.status, 0, result)
        self.assertEqual(result.out.decode(),
                         "\n<ol>\n\t<li>beside [a.html]</li>\n</ol>\n"
                         "\n<ul>\n\t<li><a.html></li>\n</ul>\n")

    def test_itemstyle_option_for_the_classic_page(self):
        make_fixture(self.dir, {"a.html": doc("A"), "item.txt": "{link} ({size})"})
        page = self.run_here("-q", "--itemstyle=item.txt", "-").out.decode()
        self.assertIn(f'\t<li><a href="a.html">A</a> ({len(doc("A"))} B)</li>\n', page)
        missing = self.run_here("-q", "--itemstyle=none.txt", "-")
        self.assertEqual(missing.status, 0, missing)
        self.assertEqual(missing.err, b"could not open item style file none.txt: "
                                      b"No such file or directory\n")
        self.assertIn(b'\t<li><a href="a.html">A</a></li>\n', missing.out)


class ModernPagesValidate(E2ETest):
    def test_checker_finds_nothing(self):
        self.require_html_checker()
        runs = [
            ("sample site", site_documents(), ["--layout=modern", "-d"]),
            ("awkward names and titles", awkward_documents(),
             ["--layout=modern", "-m", "-T", "Odd <names> & \u00e9"]),
            ("shipped template", site_documents(),
             ["-T", "Project documents", "-t", os.path.join(TEMPLATES, "modern.template")]),
        ]
        for what, documents, args in runs:
            with self.subTest(what):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                make_fixture(self.dir, documents)
                result = self.run_here("-q", *args, env=FIXED)
                self.assertEqual(result.status, 0, result)
                report = check_html(os.path.join(self.dir, "index.html"))
                print(f"\nHTML checker, {what}: {len(report.errors)} errors, "
                      f"{len(report.warnings)} warnings", *report.errors, *report.warnings,
                      sep="\n  ")
                self.assertEqual((report.errors, report.warnings), ([], []))

    def test_checker_finds_nothing_on_tree_pages(self):
        self.require_html_checker()
        make_tree_fixture(self.dir)
        result = self.run_here("-r", "-q", "--layout=modern", "-T", "Docs", env=FIXED)
        self.assertEqual(result.status, 0, result)
        for page in ("index.html", "std/index.html", "std/collections/index.html"):
            with self.subTest(page=page):
                report = check_html(os.path.join(self.dir, page))
                self.assertEqual((report.errors, report.warnings), ([], []), page)


if __name__ == "__main__":
    unittest.main()
