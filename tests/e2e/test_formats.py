"""--format=json|atom|sitemap through the built program: each listing read back by the parser its
readers use (json and jsonschema, feedparser, xmllint and ElementTree), over documents with
awkward names and texts, and the errors that refuse a run before anything is written."""

import json
import re
import os
import resource
import time
import unittest
import urllib.parse
import xml.etree.ElementTree as ET

from e2e_util import SOURCE, E2ETest, parse_feed, schema_errors, xml_wellformed

SCHEMA = os.path.join(SOURCE, "doc", "brindlemap-index.schema.json")
BASE = "https://example.org/docs/"
ATOM = "{http://www.w3.org/2005/Atom}"
SITEMAP = "{http://www.sitemaps.org/schemas/sitemap/0.9}"
FIXED_CLOCK = {"SOURCE_DATE_EPOCH": "1750000000", "TZ": "UTC"}


def page(title=None, **meta):
    head = "" if title is None else f"<title>{title}</title>"
    for name, content in meta.items():
        head += f'<meta name="{name}" content="{content}">'
    return f"<html><head>{head}</head><body>x</body></html>\n".encode("utf-8", "surrogateescape")


# name (bytes), content, modification time (seconds since the epoch)
AWKWARD = [
    (b"plain.html", page("Plain", description="A plain page", category="guide", author="Ann",
                         date="03/02/2025"), 1700000000),
    (b"q'\"&<>.html", page('Tom &amp; "Jerry" <3', description="a < b & c > d",
                           author="O'Brien & Co <x>", date="2024-12-25"), 1700000100),
    (b"ctrl.html", page("bell\x07 esc\x1b del\x7f", description="tab\there cr\rthere"), 1700000200),
    (b"caf\xe9 bad.html", b"<title>bad \xff\xfe utf-8 \xc3</title>"
                          b'<meta name="author" content="\xe9ric">', 1700000300),
    (b"empty.html", page(""), 1700000400),
    (b"no title.html", page(None, date="31/02/2025"), 1700000500),
    ("ümlaut #?%.html".encode(), page("Grüße ✓", category="news", date="1/1/2025"), 1700000600),
]


def text(raw):
    """A text as the listings carry it: UTF-8, every ill-formed sequence as U+FFFD."""
    return raw.decode("utf-8", "replace")


def iso(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(seconds))


class FormatTest(E2ETest):
    def awkward(self):
        for name, content, mtime in AWKWARD:
            path = os.path.join(os.fsencode(self.dir), name)
            with open(path, "wb") as f:
                f.write(content)
            os.utime(path, (mtime, mtime))

    def docs(self, count, prefix="d"):
        for k in range(count):
            with open(os.path.join(self.dir, f"{prefix}{k:06d}.html"), "wb") as f:
                f.write(b"<title>t</title>")

    def listing(self, *args, name=None, env=None):
        """Runs with args and returns the output file's bytes (standard output with name None)."""
        result = self.run_here(*args, env=env)
        self.assertEqual(result.status, 0, result)
        if name is None:
            return result.out
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()


class Json(FormatTest):
    def setUp(self):
        super().setUp()
        self.require_module("jsonschema")
        with open(SCHEMA) as f:
            self.schema = json.load(f)

    def parsed(self, data):
        listing = json.loads(data.decode("utf-8"))
        self.assertEqual(schema_errors(listing, self.schema), [])
        return listing

    def test_every_document_and_text_as_read(self):
        self.awkward()
        listing = self.parsed(self.listing("--format=json", "-"))
        self.assertEqual(listing["generator"], "brindlemap version 2.1.4")
        self.assertIsNone(listing["generated"])
        self.assertEqual(listing["directory"], ".")
        by_name = {name: (content, mtime) for name, content, mtime in AWKWARD}
        # The directory's order, which is byte order of the names.
        self.assertEqual([d["file"] for d in listing["documents"]],
                         [text(n) for n in sorted(by_name)])
        for doc in listing["documents"]:
            name = urllib.parse.unquote_to_bytes(doc["href"])
            with self.subTest(name=name):
                content, mtime = by_name[name]
                self.assertEqual(doc["file"], text(name))
                self.assertEqual(doc["size"], len(content))
                self.assertEqual(doc["mtime"], iso(mtime))
        docs = {urllib.parse.unquote_to_bytes(d["href"]): d for d in listing["documents"]}
        self.assertEqual(docs[b"plain.html"],
                         {"file": "plain.html", "href": "plain.html", "title": "Plain",
                          "title_html": "Plain", "description": "A plain page",
                          "description_source": "description",
                          "description_html": "A plain page", "category": "guide",
                          "author": "Ann", "date": "03/02/2025",
                          "size": len(by_name[b"plain.html"][0]), "mtime": iso(1700000000)})
        quoted = docs[b"q'\"&<>.html"]
        # Plain text: the reference decoded; a '<' that opens no tag is a character.
        self.assertEqual((quoted["href"], quoted["title"], quoted["title_html"],
                          quoted["description"], quoted["author"]),
                         ("q'%22%26%3C%3E.html", 'Tom & "Jerry" <3', 'Tom &amp; "Jerry" <3',
                          "a < b & c > d", "O'Brien & Co <x>"))
        # Titles and descriptions as a reader sees them: no control characters, white space
        # folded; a document that is not UTF-8 and declares nothing is windows-1252.
        self.assertEqual(docs[b"ctrl.html"]["title"], "bell esc del")
        self.assertEqual(docs[b"ctrl.html"]["description"], "tab here cr there")
        bad = docs[b"caf\xe9 bad.html"]
        self.assertEqual((bad["file"], bad["href"], bad["title"], bad["author"]),
                         ("caf\ufffd bad.html", "caf%E9%20bad.html", "bad \u00ff\u00fe utf-8 \u00c3",
                          "\ufffdric"))
        # Without a title, the file name.
        self.assertEqual(docs[b"empty.html"]["title"], "empty.html")
        self.assertIsNone(docs[b"empty.html"]["title_html"])
        self.assertIsNone(docs[b"no title.html"]["title_html"])
        self.assertEqual(docs["ümlaut #?%.html".encode()]["title"], "Grüße ✓")

    def test_the_list_options_apply(self):
        self.awkward()
        cases = [
            # Titles descending; the two without one last, in the order the sort leaves them.
            (["--sort=title", "--sortdir=rev"],
             ["ctrl.html", "caf\ufffd bad.html", "q'\"&<>.html", "plain.html", "ümlaut #?%.html",
              "*", "*"]),
            (["--filter=category=news"], ["ümlaut #?%.html"]),
            # The comparison's own reading: 31/02/2025 is later, 2024-12-25 (year 25) earlier.
            (["--filter=newerthan=1/1/2025"], ["no title.html", "plain.html", "ümlaut #?%.html"]),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                files = [d["file"] for d in self.parsed(self.listing("--format=json", *args,
                                                                     "-"))["documents"]]
                self.assertEqual(len(files), len(expected))
                untitled = [f for f, e in zip(files, expected) if e == "*"]
                self.assertEqual(sorted(untitled), ["empty.html", "no title.html"][:len(untitled)])
                self.assertEqual([f for f, e in zip(files, expected) if e != "*"],
                                 [e for e in expected if e != "*"])

    def test_titles_and_descriptions_as_plain_text_and_as_markup(self):
        self.tree({"a.html": b"<title>Python &#8212; docs</title>"
                             b'<meta name="description" content="RefCell&#60;T&#62; &amp; <b>more</b>">',
                   "b.html": b"<title>Script <script>alert(1)</script> &lt;here&gt;</title>",
                   "c.html": b"<title>bad \xff &notanentity; &copy;<i></title>",
                   "d.html": b"<title>x</title>"})
        os.utime(os.path.join(self.dir, "d.html"), (0, 0))
        docs = self.parsed(self.listing("--format=json", "-"))["documents"]
        self.assertEqual([(d["title"], d["description"]) for d in docs],
                         [("Python \u2014 docs", "RefCell<T> & more"),
                          # A title is text, as in a browser's tab: its tags are characters.
                          ("Script <script>alert(1)</script> <here>", ""),
                          ("bad \u00ff &notanentity; \u00a9<i>", ""), ("x", "")])
        self.assertEqual([d["title_html"] for d in docs],
                         ["Python &#8212; docs", "Script <script>alert(1)</script> &lt;here&gt;",
                          "bad \ufffd &notanentity; &copy;<i>", "x"])
        self.assertEqual(docs[0]["description_html"], "RefCell&#60;T&#62; &amp; <b>more</b>")
        # A file of the first second of 1970 has a time; only an unread document has none.
        self.assertEqual(docs[3]["mtime"], "1970-01-01T00:00:00Z")

    def test_natural_order_and_the_new_sort_keys_apply(self):
        self.tree({"a.html": page("Chapter 10"), "b.html": page("chapter 2") + b" " * 100,
                   "c.html": page("Chapter 1")})
        cases = [(["--sort=title"], ["Chapter 1", "Chapter 10", "chapter 2"]),
                 (["--sort=title", "--natural"], ["Chapter 1", "chapter 2", "Chapter 10"]),
                 (["--sort=size", "--sortdir=rev"], ["chapter 2", "Chapter 10", "Chapter 1"])]
        for args, titles in cases:
            with self.subTest(args=args):
                listing = self.parsed(self.listing("--format=json", *args, "-"))
                self.assertEqual([d["title"] for d in listing["documents"]], titles)

    def test_generated_with_the_date_option(self):
        listing = self.parsed(self.listing("--format=json", "-d", "-", env=FIXED_CLOCK))
        self.assertEqual(listing["generated"], "2025-06-15T15:06:40Z")
        self.assertEqual(listing["documents"], [])

    def test_old_outputs_are_left_out_unless_asked_for(self):
        self.tree({"a.html": page("A"), "index.html": page("Old index")})
        cases = [([], ["a.html"]), (["-I"], ["a.html", "index.html"]),
                 (["-ia.html"], ["index.html"])]
        for args, expected in cases:
            with self.subTest(args=args):
                data = self.listing("--format=json", *args, "-")
                self.assertEqual([d["file"] for d in self.parsed(data)["documents"]], expected)


class Atom(FormatTest):
    def setUp(self):
        super().setUp()
        self.require_module("feedparser")
        self.require_tool("xmllint")

    def feed(self, data):
        self.assertIsNone(xml_wellformed(data))
        feed = parse_feed(data)
        self.assertFalse(feed["bozo"], feed["exception"])
        self.assertEqual(feed["version"], "atom10")
        self.required_elements(data)
        return feed

    def required_elements(self, data):
        """Every element RFC 4287 requires, checked on the XML itself."""
        root = ET.fromstring(data)
        self.assertEqual(root.tag, ATOM + "feed")
        for tag in ("id", "title", "updated"):
            self.assertEqual(len(root.findall(ATOM + tag)), 1, tag)
        selfs = [l for l in root.findall(ATOM + "link") if l.get("rel") == "self"]
        self.assertEqual(len(selfs), 1)
        entries = root.findall(ATOM + "entry")
        for entry in entries:
            for tag in ("id", "title", "updated"):
                self.assertEqual(len(entry.findall(ATOM + tag)), 1, tag)
            self.assertTrue(entry.findall(ATOM + "link"))
            # An entry without an author of its own takes the feed's.
            if not entry.findall(ATOM + "author"):
                self.assertTrue(root.findall(ATOM + "author"))
            for author in entry.findall(ATOM + "author"):
                self.assertTrue(author.findtext(ATOM + "name"))

    def test_awkward_documents_make_a_valid_feed_newest_first(self):
        self.awkward()
        feed = self.feed(self.listing("--format=atom", f"--base-url={BASE}", "--author=Site",
                                      "-T", "Docs & <em>notes</em>", "-"))
        # Titles are plain text: the markup of -T is gone, as it is from the page's heading.
        self.assertEqual(feed["feed"]["title"], "Docs & notes")
        self.assertEqual(feed["feed"]["id"], BASE + "feed.atom")
        self.assertIn({"rel": "self", "href": BASE + "feed.atom"}, feed["feed"]["links"])
        self.assertEqual(feed["feed"]["author"], "Site")
        entries = feed["entries"]
        # Meta dates that name a day win over modification times; the others go by mtime.
        order = [urllib.parse.unquote_to_bytes(e["link"][len(BASE):]) for e in entries]
        self.assertEqual(order, [b"plain.html", "ümlaut #?%.html".encode(), b"q'\"&<>.html",
                                 b"no title.html", b"empty.html", b"caf\xe9 bad.html",
                                 b"ctrl.html"])
        # The newest entry dates the feed.
        self.assertEqual(feed["feed"]["updated"], "2025-02-03T00:00:00Z")
        by_name = dict(zip(order, entries))
        self.assertEqual(by_name[b"plain.html"],
                         {"title": "Plain", "link": BASE + "plain.html", "id": BASE + "plain.html",
                          "updated": "2025-02-03T00:00:00Z", "author": "Ann",
                          "summary": "A plain page"})
        quoted = by_name[b"q'\"&<>.html"]
        # Titles and summaries are plain text (type="text").
        self.assertEqual((quoted["title"], quoted["author"], quoted["summary"], quoted["updated"]),
                         ('Tom & "Jerry" <3', "O'Brien & Co <x>", "a < b & c > d",
                          "2024-12-25T00:00:00Z"))
        self.assertEqual(by_name[b"caf\xe9 bad.html"]["title"], "bad \ufffd\ufffd utf-8 \ufffd")
        self.assertEqual(by_name[b"caf\xe9 bad.html"]["author"], "\ufffdric")
        # A day that does not exist is no date: the modification time dates it.
        self.assertEqual(by_name[b"no title.html"]["updated"], iso(1700000500))
        self.assertEqual(by_name[b"no title.html"]["title"], "no title.html")
        self.assertEqual(by_name[b"empty.html"]["author"], "Site")

    def test_limit_keeps_the_newest(self):
        self.awkward()
        for args, count in [([], 7), (["--limit=2"], 2), (["--limit", "1"], 1)]:
            with self.subTest(args=args):
                feed = self.feed(self.listing("--format=atom", f"--base-url={BASE}",
                                              "--author=Site", *args, "-"))
                self.assertEqual(len(feed["entries"]), count)
                self.assertEqual(feed["entries"][0]["link"], BASE + "plain.html")

    def test_default_limit_is_fifty(self):
        self.docs(51)
        feed = self.feed(self.listing("--format=atom", f"--base-url={BASE}", "--author=A", "-"))
        self.assertEqual(len(feed["entries"]), 50)

    def test_texts_read_as_the_page_shows_them(self):
        self.tree({"a.html": b"<title>Script <script>x</script> &amp; more</title>"
                             b'<meta name="description" content="RefCell&#60;T&#62;">'})
        root = ET.fromstring(self.listing("--format=atom", f"--base-url={BASE}", "-T", "A &amp; B",
                                          "--author=Ann", "-"))
        entry = root.find(ATOM + "entry")
        self.assertEqual([(e.get("type"), e.text) for e in (root.find(ATOM + "title"),
                                                             entry.find(ATOM + "title"),
                                                             entry.find(ATOM + "summary"))],
                         [("text", "A & B"), ("text", "Script x & more"), ("text", "RefCell<T>")])
        feed = self.feed(ET.tostring(root))
        self.assertEqual(feed["entries"][0]["title"], "Script x & more")

    def test_without_any_author_the_feed_title_stands_for_it(self):
        self.tree({"a.html": page("A", author="Ann"), "b.html": page("B")})
        # An entry without an author takes the feed's (feedparser leaves it at the feed).
        cases = [([], "Team &amp; docs", {"a.html": "Ann", "b.html": None}),
                 (["--author=Bo"], "Bo", {"a.html": "Ann", "b.html": "Bo"})]
        for args, feedauthor, authors in cases:
            with self.subTest(args=args):
                data = self.listing("--format=atom", f"--base-url={BASE}", "-T",
                                    "Team &amp; <i>docs</i>", *args, "-")
                feed = self.feed(data)
                self.assertEqual(feed["feed"]["author"], feedauthor.replace("&amp;", "&"))
                self.assertEqual({e["link"][len(BASE):]: e.get("author") for e in feed["entries"]},
                                 authors)
        # Every entry naming its author needs no feed author.
        self.tree({"b.html": page("B", author="Bea")})
        root = ET.fromstring(self.listing("--format=atom", f"--base-url={BASE}", "-"))
        self.assertIsNone(root.find(ATOM + "author"))

    def test_authors_from_the_documents_are_enough(self):
        self.tree({"a.html": page("A", author="Ann"), "b.html": page("B", author="Bo")})
        data = self.listing("--format=atom", f"--base-url={BASE}", name="feed.atom")
        self.assertNotIn(b"<author><name>Bo</name></author>\n  <generator", data)
        self.assertEqual(sorted(e["author"] for e in self.feed(data)["entries"]), ["Ann", "Bo"])


class Sitemap(FormatTest):
    def setUp(self):
        super().setUp()
        self.require_tool("xmllint")

    def urls(self, data, root_tag="urlset"):
        self.assertIsNone(xml_wellformed(data))
        root = ET.fromstring(data)
        self.assertEqual(root.tag, SITEMAP + root_tag)
        child = "url" if root_tag == "urlset" else "sitemap"
        return [(item.findtext(SITEMAP + "loc"), item.findtext(SITEMAP + "lastmod"))
                for item in root.findall(SITEMAP + child)]

    def test_absolute_escaped_urls_and_their_dates(self):
        self.awkward()
        # The base address's '&' is percent-encoded like every byte an attribute cannot hold raw.
        given = "https://example.org/a&b's/"
        base = "https://example.org/a%26b's/"
        data = self.listing("--format=sitemap", f"--base-url={given}", name="sitemap.xml")
        self.assertIn(b"https://example.org/a%26b&apos;s/q&apos;%22%26%3C%3E.html", data)
        urls = dict(self.urls(data))
        self.assertEqual(sorted(urllib.parse.unquote_to_bytes(u[len(base):]) for u in urls),
                         sorted(name for name, _, _ in AWKWARD))
        self.assertEqual(urls[base + "plain.html"], "2025-02-03")
        self.assertEqual(urls[base + "ctrl.html"], iso(1700000200))
        for url in urls:
            self.assertEqual(urllib.parse.urlsplit(url).scheme, "https")

    def test_fifty_thousand_urls_fit_in_one_file_and_one_more_splits_under_an_index(self):
        # The one run at the real limit; the cuts themselves are unit-tested with small limits.
        self.docs(50000)
        data = self.listing("--format=sitemap", f"--base-url={BASE}", "-")
        self.assertEqual(len(self.urls(data)), 50000)
        self.docs(1, prefix="e")
        # Written through a symbolic link in another directory: the numbered files go beside
        # the file the link leads to, and the index names each where it was written.
        os.mkdir(os.path.join(self.dir, "out"))
        os.mkdir(os.path.join(self.dir, "maps"))
        os.symlink("../maps/site.xml", os.path.join(self.dir, "out", "link.xml"))
        result = self.run_here("--format=sitemap", f"--base-url={BASE}", "-q", "-o",
                               "out/link.xml")
        self.assertEqual(result.status, 0, result)
        files = self.files()
        self.assertEqual(sorted(n for n in files if not n.endswith(".html")),
                         ["maps/site-1.xml", "maps/site-2.xml", "maps/site.xml"])
        index = self.urls(files["maps/site.xml"], "sitemapindex")
        first = self.urls(files["maps/site-1.xml"])
        second = self.urls(files["maps/site-2.xml"])
        # Each file dated by its newest document.
        self.assertEqual(index, [(BASE + "maps/site-1.xml", max(d for _, d in first)),
                                 (BASE + "maps/site-2.xml", second[0][1])])
        self.assertEqual((len(first), len(second)), (50000, 1))
        self.assertEqual([u for u, _ in first + second],
                         [f"{BASE}d{k:06d}.html" for k in range(50000)] + [f"{BASE}e000000.html"])
        # Standard output can take one file only: refused before anything is written.
        result = self.run_here("--format=sitemap", f"--base-url={BASE}", "-")
        self.assertEqual((result.status, result.out), (1, b""))
        self.assertIn(b"the sitemap needs 2 numbered files and an index", result.err)


class Trees(FormatTest):
    TREE = {"a.html": page("A", author="Ann"), "index.html": page("old page"),
            "sub/b c.html": page("B", author="Bo"), "sub/index.html": page("old sub page"),
            "sub/deeper/d&e.html": page("D", author="Di"), ".hidden/x.html": page("X"),
            "sub/notes.txt": "no document"}

    def test_one_listing_for_the_whole_tree(self):
        self.require_module("jsonschema")
        self.tree(self.TREE)
        cases = [([], ["a.html", "sub/b c.html", "sub/deeper/d&e.html"]),
                 (["--depth=1"], ["a.html", "sub/b c.html"]),
                 (["-I"], ["a.html", "index.html", "sub/b c.html", "sub/index.html",
                           "sub/deeper/d&e.html"]),
                 (["--sort=title", "--sortdir=rev"], ["sub/deeper/d&e.html", "sub/b c.html",
                                                      "a.html"])]
        with open(SCHEMA) as f:
            schema = json.load(f)
        for args, expected in cases:
            with self.subTest(args=args):
                listing = json.loads(self.listing("--format=json", "-r", *args, "-"))
                self.assertEqual(schema_errors(listing, schema), [])
                self.assertEqual([d["file"] for d in listing["documents"]], expected)
                self.assertEqual([urllib.parse.unquote(d["href"]) for d in listing["documents"]],
                                 expected)
        self.assertEqual(sorted(self.files()), sorted(self.TREE))

    def test_feed_and_sitemap_of_a_tree_and_of_another_directory(self):
        self.tree({"site/" + name: data for name, data in self.TREE.items()})
        base = f"--base-url={BASE}"
        data = self.listing("-C", "site", "--format=sitemap", "-r", base, name="site/sitemap.xml")
        self.assertIn(b"<loc>https://example.org/docs/sub/deeper/d%26e.html</loc>", data)
        # The sitemap holds every page of the site: the tree's index pages too, each once.
        self.assertEqual([u.decode() for u in re.findall(rb"<loc>([^<]*)</loc>", data)],
                         [f"{BASE}a.html", f"{BASE}index.html", f"{BASE}sub/b%20c.html",
                          f"{BASE}sub/index.html", f"{BASE}sub/deeper/d%26e.html"])
        data = self.listing("-C", "site", "--format=atom", "-r", base, "-")
        self.assertEqual(data.count(b"<entry>"), 3)
        self.assertIn(b"<id>https://example.org/docs/sub/b%20c.html</id>", data)
        listing = json.loads(self.listing("-C", "site", "--format=json", "-"))
        self.assertEqual(listing["directory"], "site")
        self.assertEqual([d["file"] for d in listing["documents"]], ["a.html"])
        # Written elsewhere, the listing links the documents as a page there would.
        listing = json.loads(self.listing("-C", "site", "--format=json", "-o", "../out.json",
                                          name="out.json"))
        self.assertEqual([d["href"] for d in listing["documents"]], ["site/a.html"])


class BaseUrl(FormatTest):
    def test_the_address_is_percent_encoded_in_every_output(self):
        self.tree({"a b.html": page("A", author="Ann")})
        given = 'https://e.org/x"><img src=x onerror=alert(1)>&y=\u00e9/'
        encoded = "https://e.org/x%22%3E%3Cimg%20src=x%20onerror=alert(1)%3E%26y=%C3%A9/"
        cases = [[], ["--layout=modern"], ["-t", "t.html"], ["--format=json"],
                 ["--format=atom"], ["--format=sitemap"]]
        with open(os.path.join(self.dir, "t.html"), "w") as f:
            f.write("<!insert list>")
        for args in cases:
            with self.subTest(args=args):
                out = self.listing(f"--base-url={given}", *args, "-")
                self.assertIn((encoded + "a%20b.html").encode(), out)
                for raw in (b'"><img', b"<img", b" src=x", "\u00e9".encode()):
                    self.assertNotIn(raw, out)


class OutputFiles(FormatTest):
    def test_default_names_explicit_output_and_backups(self):
        self.tree({"a.html": page("A", author="Ann")})
        base = f"--base-url={BASE}"
        cases = [(["--format=json"], "index.json"), (["--format=atom", base], "feed.atom"),
                 (["--format=sitemap", base], "sitemap.xml"), (["--format=html"], "index.html"),
                 (["--format=JSON", "-o", "list.json"], "list.json")]
        # The classic page is replaced and backed up on every run; a listing only when its bytes
        # change, so that its backup holds the last listing that differed.
        for args, name in cases:
            with self.subTest(args=args):
                for _ in range(2):
                    result = self.run_here(*args, "-f")
                    self.assertEqual(result.status, 0, result)
                files = self.files()
                if name == "index.html":
                    self.assertEqual(files[name + ".bak"], files[name])
                else:
                    self.assertNotIn(name + ".bak", files)
                self.assertEqual(self.listing(*args, "-"), files[name])
        self.tree({"a.html": page("B", author="Ann")})
        for args, name in cases[:3] + cases[4:]:
            with self.subTest(args=args, changed=True):
                before = self.files()[name]
                result = self.run_here(*args, "-f")
                self.assertEqual(result.status, 0, result)
                self.assertEqual(self.files()[name + ".bak"], before)
                self.assertNotEqual(self.files()[name], before)
        self.assertEqual(sorted(self.files()),
                         sorted(["a.html", "index.json", "index.json.bak", "feed.atom",
                                 "feed.atom.bak", "sitemap.xml", "sitemap.xml.bak", "index.html",
                                 "index.html.bak", "list.json", "list.json.bak"]))

    def test_the_overwrite_question_guards_every_format(self):
        self.tree({"a.html": page("A", author="Ann"), "index.json": "old", "feed.atom": "old"})
        cases = [(["--format=json"], "index.json", b"abort\n", None),
                 (["--format=json"], "index.json", b"yes\n", "index.json"),
                 (["--format=atom", f"--base-url={BASE}"], "feed.atom", b"no\nnew.atom\n",
                  "new.atom")]
        for args, name, answer, written in cases:
            with self.subTest(args=args, answer=answer):
                before = self.files()
                result = self.run_here(*args, stdin=answer)
                self.assertIn(b"a file called " + name.encode() + b" already exists!", result.err)
                files = self.files()
                if written is None:
                    self.assertEqual((result.status, files), (1, before))
                    continue
                self.assertEqual(result.status, 0, result)
                if written == name:
                    self.assertEqual(files[written], self.listing(*args, "-"))
                    self.assertEqual(files[name + ".bak"], b"old")
                else:
                    # The feed is named by the name it was given at the question.
                    self.assertIn(f"<id>{BASE}{written}</id>".encode(), files[written])
                    self.assertEqual(files[name], before[name])

    def test_trace_and_quiet_runs(self):
        self.tree({"a.html": page("A"), "b.html": page("B", category="x")})
        cases = [(["-v", "--filter=category=x"], b"..\nskipping a.html\n"),
                 (["-q"], b""), ([], b"")]
        for args, err in cases:
            with self.subTest(args=args):
                result = self.run_here("--format=json", "-f", *args)
                self.assertEqual((result.status, result.err), (0, err))

    def test_a_skipped_name_is_reported_once_and_visibly_by_every_output(self):
        self.tree({"a\x1b[2J.html": page("A"), "b.html": page("B", category="x")})
        base = f"--base-url={BASE}"
        cases = [(["--format=json"], b"..\nskipping a\\x1b[2J.html\n"),
                 (["--format=atom", base, "--author=A"], b"..\nskipping a\\x1b[2J.html\n"),
                 (["--format=sitemap", base], b"..\nskipping a\\x1b[2J.html\n"),
                 # Each message on a line of its own, and no spinner's blanking in a pipe.
                 (["--format=html"], b"..\nskipping a\\x1b[2J.html\n.\n"),
                 (["--layout=modern"], b"..\nskipping a\\x1b[2J.html\n.\n")]
        for args, err in cases:
            for output in (["-f"], ["-"]):
                with self.subTest(args=args, output=output):
                    result = self.run_here(*args, "-v", "--filter=category=x", *output)
                    self.assertEqual((result.status, result.err), (0, err))
                    for name in set(os.listdir(self.dir)) - {"a\x1b[2J.html", "b.html", "t.html"}:
                        os.remove(os.path.join(self.dir, name))

    def test_a_failed_write_leaves_every_listing_as_it_was(self):
        self.tree({"d%03d.html" % k: page("T%d" % k, author="A") for k in range(200)})
        base = f"--base-url={BASE}"
        for args, name in [(["--format=json"], "index.json"), (["--format=atom", base], "feed.atom"),
                           (["--format=sitemap", base], "sitemap.xml")]:
            with self.subTest(args=args):
                self.tree({name: "old", name + ".bak": "older"})
                before = self.files()
                limit = len(self.listing(*args, "-")) // 2

                def preexec():
                    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
                result = self.run_here(*args, "-f", preexec_fn=preexec)
                self.assertEqual(result.status, 1, result)
                self.assertIn(b".~tmpfile~: File too large\n", result.err)
                self.assertEqual(self.files(), before)

    def test_a_feed_names_itself_by_its_output(self):
        self.require_module("feedparser")
        self.tree({"a.html": page("A", author="Ann"), "out/keep": ""})
        data = self.listing("--format=atom", f"--base-url={BASE}", "-o", "out/news.xml",
                            name="out/news.xml")
        self.assertIn({"rel": "self", "href": BASE + "news.xml"}, parse_feed(data)["feed"]["links"])

    def test_bad_input_is_refused_and_nothing_written(self):
        self.tree({"a.html": page("A"), "feed.atom": "old feed"})
        base = f"--base-url={BASE}"
        cases = [
            (["--format=xml"], b'unknown format "xml": --format takes html, json, atom or sitemap'),
            (["--format=atom", "--author=A"], b"--format=atom needs --base-url=URL"),
            (["--format=sitemap"], b"--format=sitemap needs --base-url=URL"),
            # One check of the base address, one message, whatever the format.
            (["--format=sitemap", "--base-url=docs/"],
             b'--base-url "docs/" is not an http: or https: address'),
            (["--format=sitemap", "--base-url=https://"],
             b'--base-url "https://" is not an http: or https: address'),
            (["--format=atom", base, "--author=A", "--limit=0"], b'bad --limit "0"'),
            (["--format=atom", base, "--author=A", "--limit=-3"], b'bad --limit "-3"'),
            (["--format=atom", base, "--author=A", "--limit=5x"], b'bad --limit "5x"'),
            (["--format=atom", base, "--author=A", "--limit=99999999999"],
             b'bad --limit "99999999999"'),
            # Pages and listings link only to web addresses.
            (["--base-url=javascript:alert(1)//"],
             b'--base-url "javascript:alert(1)//" is not an http: or https: address'),
            (["--format=json", "--base-url=ftp://example.org/"], b"is not an http: or https:"),
            (["--format=atom", "--base-url=file:///srv/docs/"], b"is not an http: or https:"),
        ]
        for args, message in cases:
            for output in (["-f"], ["-"]):
                with self.subTest(args=args, output=output):
                    result = self.run_here(*args, *output)
                    self.assertEqual((result.status, result.out), (1, b""), result)
                    self.assertIn(message, result.err)
                    self.assertEqual(self.files(), {"a.html": page("A"), "feed.atom": b"old feed"})


class SeveralFormats(FormatTest):
    """--format=a,b,c: every output from one reading, each the file its own run would write."""

    def test_each_output_is_what_its_own_run_writes(self):
        self.awkward()
        base = f"--base-url={BASE}"
        for formats, extra in (("sitemap,html,atom", ["--author=A"]), ("json,html", []),
                               ("atom,json,sitemap,html", ["--author=A", "--layout=modern"])):
            with self.subTest(formats=formats):
                names = {"html": "index.html", "json": "index.json", "atom": "feed.atom",
                         "sitemap": "sitemap.xml"}
                want = {}
                for name in formats.split(","):
                    want[names[name]] = self.listing(f"--format={name}", base, *extra, "-q", "-",
                                                     env=FIXED_CLOCK)
                result = self.run_here(f"--format={formats}", base, *extra, "-q", env=FIXED_CLOCK)
                self.assertEqual((result.status, result.err), (0, b""), result)
                files = self.files()
                for name, data in want.items():
                    if name == "index.html" and "atom" in formats and "--layout=modern" in extra:
                        # The modern page links the feed the same run writes.
                        link = (f'<link rel="alternate" type="application/atom+xml" '
                                f'href="{BASE}feed.atom">\n').encode()
                        self.assertIn(link, files[name])
                        data = data.replace(b"</title>\n", b"</title>\n" + link, 1)
                    self.assertEqual(files[name], data, name)
                for name in names.values():
                    os.remove(os.path.join(self.dir, name)) if name in files else None
                self.assertNotIn(b"application/atom+xml", want.get("index.html", b""))

    def test_refusals_write_nothing(self):
        self.tree({"a.html": page("A")})
        cases = [
            (["--format=json,json"], b"--format names json twice: name each format once\n"),
            (["--format=json,html", "-o", "x.html"], b"--format writes 2 outputs, each under its"),
            (["--format=json,html", "-"], b"--format writes 2 outputs, each under its"),
            (["--format=json,html", "-r"], b"--recursive writes one format at a time, not 2\n"),
            (["--format=json,xml"], b'unknown format "xml": --format takes'),
            (["--format=json,atom"], b"--format=atom needs --base-url=URL"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = self.run_here(*args, "-f")
                self.assertEqual((result.status, result.out), (1, b""), result)
                self.assertIn(message, result.err)
                self.assertEqual(self.files(), {"a.html": page("A")})

    def test_one_question_for_every_output(self):
        self.tree({"a.html": page("A", author="Ann"), "index.html": "mine", "feed.atom": "old"})
        args = ("--format=html,json,atom", f"--base-url={BASE}")
        for answer in (b"n\n", b"a\n", b""):
            with self.subTest(answer=answer):
                result = self.run_here(*args, stdin=answer)
                self.assertEqual(result.status, 1, result)
                self.assertIn(b"Hey --- files called index.html and feed.atom already exist!\n"
                              b"index.html was not written by brindlemap: it will be kept as "
                              b"index.html.orig.\n", result.err)
                self.assertEqual(result.err.count(b"(yes|no|abort)"), 1)
                self.assertEqual(sorted(self.files()), ["a.html", "feed.atom", "index.html"])
        result = self.run_here(*args, stdin=b"y\n")
        self.assertEqual(result.status, 0, result)
        files = self.files()
        self.assertEqual(files["index.html.orig"], b"mine")
        self.assertEqual(files["feed.atom.bak"], b"old")
        self.assertIn("index.json", files)


if __name__ == "__main__":
    unittest.main()
