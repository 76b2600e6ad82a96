"""What the program understands of a document: the title and description a reader sees, redirect
pages, text decoded as a browser decodes it. One fixture holds every case; the JSON listing and
the modern page of it are golden files, and the HTML checker reads the modern pages.
"""

import json
import os
import unittest

from e2e_util import E2ETest, assert_golden, check_html, search_links

FIXED = {"SOURCE_DATE_EPOCH": "1750000000", "TZ": "UTC"}
MTIME = 1735732800  # 2025-01-01 12:00:00 UTC, one day more per document in name order


def page(head, body):
    return b"<!DOCTYPE html>\n<html><head>" + head + b"</head>\n<body>" + body + b"</body></html>\n"


# (name, bytes): every kind of document the issue of descriptions, titles and encodings names.
FIXTURE = [
    ("redirect.html", page(b'<meta http-equiv="refresh" content="0; url=og.html">'
                           b"<title>Redirection</title>",
                           b'<p>Redirecting to <a href="og.html">og.html</a>...</p>'
                           b'<script>location.replace("og.html")</script>')),
    ("og.html", page(b'<title>Open Graph</title><meta property="og:description" '
                     b'content="Told by Open Graph &amp; nothing else.">',
                     b"<p>The body says something else.</p>")),
    ("para.html", page(b"<title>First paragraph</title>",
                       b"<h1>First paragraph</h1><p>Only the body says what this page is about, "
                       b"in its first paragraph.</p><p>Not the second.</p>")),
    ("table.html", page(b"<title>Only a table</title>",
                        b"<table><tr><th>Option</th><th>Meaning</th></tr>"
                        b"<tr><td>-v</td><td>verbose</td></tr></table>")),
    ("h1only.html", page(b"", b"<h1>Heading as &lt;title&gt;</h1><p>No title in the head.</p>")),
    ("nav-script.html", page(b"<title>Navigation and scripts</title><style>p { color: red }</style>",
                             b"<nav><ul><li><a href=para.html>Home</a></li><li>Index</li></ul>"
                             b"</nav><script>document.write('<p>written by a script</p>')</script>"
                             b"<main><p>The main text, and only it.</p></main>"
                             b"<footer><p>Copyright footer</p></footer>")),
    ("latin1-declared.html", page(b'<meta charset="iso-8859-1"><title>Caf\xe9 cr\xe8me</title>',
                                  b"<p>D\xe9clar\xe9 en ISO-8859-1.</p>")),
    ("latin1-undeclared.html", page(b"<title>Na\xefve fa\xe7ade</title>",
                                    b"<p>Sans d\xe9claration.</p>")),
    ("cp1252-declared.html", page(b'<meta http-equiv="Content-Type" '
                                  b'content="text/html; charset=windows-1252">'
                                  b"<title>\x93Quoted\x94 \x80 price</title>",
                                  b"<p>Costs \x80 5 \x96 declared.</p>")),
    ("cp1252-undeclared.html", page(b"<title>\x84Low quotes\x93 undeclared</title>",
                                    b"<p>A \x85 ellipsis.</p>")),
    ("pilcrow.html", page(b"<title>Section signs</title>",
                          b'<h2 id="s">Heading<a class="headerlink" href="#s">\xc2\xb6</a></h2>'
                          b"<p>Only the pilcrow is not ASCII, so the page stays UTF-8.</p>")),
]


def make_fixture(directory):
    for day, (name, data) in enumerate(sorted(FIXTURE)):
        path = os.path.join(directory, name)
        with open(path, "wb") as f:
            f.write(data)
        seconds = MTIME + day * 86400
        os.utime(path, ns=(seconds * 10**9, seconds * 10**9))


class Documents(E2ETest):
    def run_fixture(self, *args):
        make_fixture(self.dir)
        result = self.run_here("-q", *args, env=FIXED)
        self.assertEqual((result.status, result.err), (0, b""), result)
        return result.out

    def test_golden_json_and_modern_page(self):
        assert_golden(self, self.run_fixture("--format=json", "-"), "documents.json")
        assert_golden(self, self.run_fixture("--layout=modern", "-"), "documents-modern.html")

    def test_what_each_document_says(self):
        listing = json.loads(self.run_fixture("--format=json", "-"))
        docs = {d["file"]: d for d in listing["documents"]}
        cases = [
            ("og.html", "Open Graph", "og:description", "Told by Open Graph & nothing else."),
            ("para.html", "First paragraph", "text",
             "Only the body says what this page is about, in its first paragraph."),
            ("table.html", "Only a table", "text", "Option Meaning -v verbose"),
            ("h1only.html", "Heading as <title>", "text", "No title in the head."),
            ("nav-script.html", "Navigation and scripts", "text", "The main text, and only it."),
            ("latin1-declared.html", "Caf\u00e9 cr\u00e8me", "text", "D\u00e9clar\u00e9 en ISO-8859-1."),
            ("latin1-undeclared.html", "Na\u00efve fa\u00e7ade", "text", "Sans d\u00e9claration."),
            ("cp1252-declared.html", "\u201cQuoted\u201d \u20ac price", "text",
             "Costs \u20ac 5 \u2013 declared."),
            ("cp1252-undeclared.html", "\u201eLow quotes\u201c undeclared", "text",
             "A \u2026 ellipsis."),
            ("pilcrow.html", "Section signs", "text",
             "Only the pilcrow is not ASCII, so the page stays UTF-8."),
            ("redirect.html", "Redirection", "text", "Redirecting to og.html..."),
        ]
        for name, title, source, description in cases:
            with self.subTest(name=name):
                doc = docs[name]
                self.assertEqual((doc["title"], doc["description_source"], doc["description"]),
                                 (title, source, description))
                self.assertEqual(doc.get("redirect_to"), "og.html" if name == "redirect.html" else None)

    def test_redirects_counted_or_listed(self):
        page = self.run_fixture("--layout=modern", "-").decode()
        self.assertNotIn("redirect.html", page)
        self.assertIn('<p class="empty">1 redirect page not listed</p>', page)
        listed = self.run_fixture("--layout=modern", "--list-redirects", "-").decode()
        self.assertIn('href="redirect.html"', listed)
        self.assertNotIn("redirect page", listed)
        # The classic page lists every document, as it always did.
        self.assertIn(b"redirect.html", self.run_fixture("-"))
        sitemap = self.run_fixture("--format=sitemap", "--base-url=https://example.org/", "-")
        self.assertNotIn(b"redirect.html", sitemap)
        self.assertIn(b"https://example.org/og.html", sitemap)
        # The tree's search leaves it out too.
        os.makedirs(os.path.join(self.dir, "sub"))
        with open(os.path.join(self.dir, "sub", "moved.html"), "wb") as f:
            f.write(b'<meta http-equiv="refresh" content="1;URL=../og.html">')
        os.makedirs(os.path.join(self.dir, "sub", "deeper"))
        with open(os.path.join(self.dir, "sub", "deeper", "away.html"), "wb") as f:
            f.write(b'<meta http-equiv="refresh" content="0; url=../../og.html">')
        result = self.run_here("-r", "-q", "-f", "--layout=modern", env=FIXED)
        self.assertEqual(result.status, 0, result)
        # The index and its pieces, whatever their names.
        index = "".join(data.decode("utf-8") for path, data in self.files().items()
                        if path.startswith("search-index"))
        self.assertIn("og.html", index)
        self.assertNotIn("redirect.html", index)
        self.assertNotIn("moved.html", index)
        # Each folder counts its own; the start counts the whole tree's as well.
        for folder in ("sub", os.path.join("sub", "deeper")):
            with open(os.path.join(self.dir, folder, "index.html"), encoding="utf-8") as f:
                own = f.read()
            self.assertIn('<p class="empty">1 redirect page not listed</p>', own)
            self.assertNotIn("not listed in the whole tree", own)
        with open(os.path.join(self.dir, "index.html"), encoding="utf-8") as f:
            start = f.read()
        self.assertIn('<p class="empty">1 redirect page not listed</p>\n'
                      '<p class="empty">3 redirect pages not listed in the whole tree</p>', start)

    def test_a_folders_own_page_is_kept_and_leads_its_listing(self):
        own = b"<title>Guide overview</title><p>Welcome to the guide.</p>"
        self.tree({"top.html": "<title>Top</title>", "guide/index.html": own.decode(),
                   "guide/step.html": "<title>Step</title>", "api/a.html": "<title>A</title>"})
        for args in ([], ["-f"]):
            with self.subTest(args=args):
                result = self.run_here("-r", "-q", "--layout=modern", *args, env=FIXED)
                self.assertEqual((result.status, result.err), (0, b""), result)
                files = self.files()
                # Untouched, with no copy of it; the listing goes beside it.
                self.assertEqual(files["guide/index.html"], own)
                self.assertFalse(any(n.startswith("guide/index.html.") for n in files), files)
                listing = files["guide/index-listing.html"].decode()
                self.assertIn('<p class="up"><a href="index.html">About this folder</a>: '
                              'Guide overview</p>', listing)
                self.assertLess(listing.index('<a href="index.html">Guide overview</a>'),
                                listing.index('<a href="step.html">Step</a>'))
                # Links into the folder open its listing; the others are as before.
                start = files["index.html"].decode()
                self.assertIn('href="guide/index-listing.html"', start)
                self.assertIn('href="api/index.html"', start)
                self.assertIn('href="../index.html"', listing)
                self.assertIn(("guide/index.html", "Guide overview"), search_links(self.dir))
        # The classic tree run keeps the page as NAME.orig and replaces it, as it always did.
        result = self.run_here("-r", "-q", "-f", env=FIXED)
        self.assertEqual(result.status, 0, result)
        self.assertIn("guide/index.html.orig", self.files())

    def test_modern_pages_pass_the_html_checker(self):
        self.require_html_checker()
        make_fixture(self.dir)
        result = self.run_here("-q", "--layout=modern", "--list-redirects", env=FIXED)
        self.assertEqual(result.status, 0, result)
        report = check_html(os.path.join(self.dir, "index.html"))
        self.assertEqual((report.errors, report.warnings), ([], []), report)


if __name__ == "__main__":
    unittest.main()
