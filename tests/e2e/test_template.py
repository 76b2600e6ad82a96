"""Pages built from templates: copied text, insert tags, custom list styles, templates that fail."""

import os
import re
import shutil
import unittest

from e2e_util import E2ETest, HOMEPAGE, SOURCE, run

DOC = "<html><head><title>A</title></head><body>a</body></html>\n"


def doc(title, **meta):
    """A document with a title and meta pairs."""
    pairs = "".join(f'<meta name="{name}" content="{value}">\n' for name, value in meta.items())
    return f"<html><head><title>{title}</title>\n{pairs}</head><body></body></html>\n"


def link(name, text):
    return f'<a href="{name}">{text}</a>'


def listing(links, listopen="<ul>", listclose="</ul>", itemopen="<li>", itemclose="</li>"):
    """A list as the list writer writes it."""
    items = "".join(f"\t{itemopen}{a}{itemclose}\n" for a in links)
    return f"\n{listopen}\n{items}{listclose}\n"


def credits(date="", url=False):
    home = f'\n\t<p align=center><a href="{HOMEPAGE}">{HOMEPAGE}</a></p>' if url else ""
    return (f"\n<div>\n\t<p align=center><em>generated {date} by <tt>brindlemap</tt> version "
            f"2.1.4</em></p>{home}\n</div>\n")


class TemplateFailures(E2ETest):
    def assert_refused(self, name, reason, *extra):
        """The run ends with status 1 and the two reports; no file is made, changed or left."""
        before = self.files()
        result = self.run_here("-t", name, *extra, timeout=20)
        self.assertEqual(result.status, 1, result)
        self.assertEqual(result.out, b"")
        self.assertEqual(result.err, f"{name}: {reason}\ncould not open Template File {name}!!\n\n"
                         .encode())
        self.assertEqual(self.files(), before)
        self.assertFalse(os.path.lexists(os.path.join(self.dir, ".~tmpfile~")))

    def test_missing_template_keeps_output_and_backup(self):
        self.tree({"a.html": DOC, "index.html": "old page", "index.html.bak": "older page"})
        self.assert_refused("missing.tmpl", "No such file or directory", "-f")
        self.assertFalse(os.path.lexists(os.path.join(self.dir, "missing.tmpl")))

    def test_missing_template_with_standard_output(self):
        self.tree({"a.html": DOC})
        self.assert_refused("missing.tmpl", "No such file or directory", "-")

    def test_directory_is_refused(self):
        self.tree({"a.html": DOC, "index.html": "old page"})
        os.mkdir(os.path.join(self.dir, "tmpl"))
        self.assert_refused("tmpl", "Is a directory", "-f")

    def test_fifo_is_refused_without_blocking(self):
        self.tree({"a.html": DOC, "index.html": "old page"})
        os.mkfifo(os.path.join(self.dir, "tmpl"))
        self.assert_refused("tmpl", "Invalid argument", "-f")


class TemplateText(E2ETest):
    def test_template_without_tags_is_the_page(self):
        template = (b"<html>\r\n<head><title>caf\xe9</title></head>\r\n<body>\x00\x80\xff"
                    b"<!-- <!insert list> -->\r\n</body></html>")
        self.tree({"a.html": DOC, "page.tmpl": template})
        result = self.run_here("-t", "page.tmpl", "-")
        self.assertEqual((result.status, result.out, result.err), (0, template, b""))
        result = self.run_here("-t", "page.tmpl")
        self.assertEqual(result.status, 0, result)
        self.assertEqual(self.files()["index.html"], template)

    def test_warnings_are_written_even_when_quiet(self):
        template = b"<!insert nonsense>\n<!insert list\r\nnumbered>\n<!insert credits bogus>"
        self.tree({"a.html": DOC, "page.tmpl": template})
        result = self.run_here("-q", "-t", "page.tmpl", "-")
        self.assertEqual(result.status, 0, result)
        self.assertEqual(result.err, b"\tnot a template Tag!\n\tnot a template Tag!\n"
                                     b"strange tag arg: \"bogus\"\n")
        self.assertTrue(result.out.startswith(b"<!insert nonsense>\n<!insert list\r\nnumbered>\n"))


# Three documents: titles, categories and dates chosen so that every order differs.
DOCS = {
    "a.html": doc("Alpha", category="news", date="01/02/2025", author="Ada"),
    "b.html": doc("Beta", category="guide", date="15/06/2025", author="Alan"),
    "c.html": doc("Gamma", category="news", date="03/01/2024", author="Grace"),
}
A, B, C = link("a.html", "Alpha"), link("b.html", "Beta"), link("c.html", "Gamma")


class TemplateLists(E2ETest):
    def page(self, template, *args, files=None):
        """The page for template (with -q: no spinner); standard error must stay empty."""
        self.tree(dict(DOCS, **(files or {}), **{"page.tmpl": template}))
        result = self.run_here("-q", *args, "-t", "page.tmpl", "-")
        self.assertEqual((result.status, result.err), (0, b""), result)
        return result.out.decode("latin-1")

    def test_each_list_tag_sorts_and_the_filter_stays_in_force(self):
        page = self.page("1<!insert list sortby=Date sortreverse numbered>2"
                         "<!insert list category=news sortby=title sortreverse>3<!insert list>4"
                         "<!insert list author!=Grace paragraph>5")
        self.assertEqual(page, "1" + listing([B, A, C], "<ol>", "</ol>") +
                         "2" + listing([C, A]) + "3" + listing([A, C]) + "4" +
                         listing([A, B], "<div>", "</div>", "<p>", "</p>") + "5")

    def test_meta_and_style_are_set_anew_by_every_list_tag(self):
        files = {"d.html": doc("Delta", category="x", description="The _fourth_ one")}
        page = self.page("<!insert list newlist meta category=x>|<!insert list>", "-m", "-n",
                         files=files)
        self.assertEqual(page, listing(['<a href="d.html">The <em>fourth</em> one</a>'],
                                       itemopen="<li><em>--- NEW! ---</em> &nbsp;") +
                         "|" + listing([link("d.html", "Delta")]))

    def assert_credits_with_date(self, text, url):
        date = r"[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-3][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}"
        self.assertRegex(text, "^" + re.escape(credits("@", url)).replace("@", date) + "$")

    def test_credits_tags_choose_their_own_lines(self):
        first, second = self.page("<!insert credits>|<!insert credits showurl SHOWDATE>",
                                  "-d").split("|")
        self.assertEqual(first, credits())
        self.assert_credits_with_date(second, url=True)

    def test_strange_credits_argument_is_reported(self):
        self.tree({"a.html": DOC, "page.tmpl": "<!insert credits showdate bogus>"})
        result = self.run_here("-t", "page.tmpl", "-")
        self.assertEqual((result.status, result.err), (0, b'strange tag arg: "bogus"\n'))
        self.assert_credits_with_date(result.out.decode(), url=False)


class TemplateListStyles(E2ETest):
    def page(self, template, styles, *args):
        self.tree(dict(DOCS, **styles, **{"page.tmpl": template}))
        return self.run_here("-q", *args, "-t", "page.tmpl", "-")

    def test_two_list_tags_with_two_style_files(self):
        result = self.page("<!insert list liststyle=lf.style>|<!insert list liststyle=crlf.style>",
                           {"lf.style": "<dl>\n</dl>\n<dt>\n</dt>\n",
                            "crlf.style": "<ol>\r\n</ol>\r\n<li>\r\n</li>\r\n"})
        self.assertEqual((result.status, result.err), (0, b""), result)
        self.assertEqual(result.out.decode(),
                         listing([A, B, C], "<dl>", "</dl>", "<dt>", "</dt>") + "|" +
                         listing([A, B, C], "<ol>\r", "</ol>\r", "<li>\r", "</li>\r"))

    def test_two_line_style_file_leaves_the_items_bare(self):
        result = self.page("<!insert list liststyle=\"two.style\">", {"two.style": "<pre>\n</pre>"})
        self.assertEqual(result.out.decode(), listing([A, B, C], "<pre>", "</pre>", "", ""))

    def test_later_style_argument_wins_over_the_file(self):
        result = self.page("<!insert list liststyle=lf.style numbered>",
                           {"lf.style": "<dl>\n</dl>\n<dt>\n</dt>\n"})
        self.assertEqual(result.out.decode(), listing([A, B, C], "<ol>", "</ol>"))

    def test_missing_style_file_falls_back_to_the_unnumbered_list(self):
        fallback = b"could not open file nosuch.style\ndefaulting to standard liststyle\n"
        result = self.page("<!insert list liststyle=nosuch.style>", {})
        self.assertEqual((result.status, result.err), (0, fallback))
        self.assertEqual(result.out.decode(), listing([A, B, C]))
        result = self.run_here("-v", "-t", "page.tmpl", "-")
        self.assertEqual(result.status, 0, result)
        self.assertIn(fallback + b'\tlist open  tag = "<ul>"\n\tlist close tag = "</ul>"\n'
                                 b'\titem open  tag = "<li>"\n\titem close tag = "</li>"\n',
                      result.err)
        self.assertEqual(result.out.decode(), listing([A, B, C]))


class ExampleTemplate(E2ETest):
    def test_example_renders_the_intended_page(self):
        for sub in ("site", "templates"):
            shutil.copytree(os.path.join(SOURCE, "examples", sub), os.path.join(self.dir, sub),
                            ignore=shutil.ignore_patterns("index.html*", ".~tmpfile~"))
        template_name = os.path.join(self.dir, "templates", "index.template")
        with open(template_name, encoding="utf-8") as f:
            template = f.read()
        result = run(["-q", "-t", "../templates/index.template", "-"],
                     os.path.join(self.dir, "site"))
        self.assertEqual((result.status, result.err), (0, b""), result)

        faq = link("faq.html", "Frequently asked questions")
        start = link("getting-started.html", "Getting started")
        ref = link("reference.html", "Command reference")
        news = link("release-notes.html", "Release notes")
        trouble = link("troubleshooting.html", "Troubleshooting")
        lists = {
            "<!insert list numbered sortby=Date sortreverse>":
                listing([news, faq, start, ref, trouble], "<ol>", "</ol>"),
            "<!insert list category=guide meta>":
                listing([link("faq.html", "Answers to the <strong>questions</strong> we hear most"),
                         link("getting-started.html",
                              "How to install the tools and run your <em>first</em> build"),
                         link("troubleshooting.html", "When a build fails")]),
            "<!insert list liststyle=../templates/cards.liststyle sortby=title>":
                listing([faq, start, trouble], '<div class="cards">', "</div>",
                        '<div class="card">', "</div>"),
            "<!insert list category!=guide paragraph>":
                listing([ref, news], "<div>", "</div>", "<p>", "</p>"),
            "<!insert credits showurl>": credits(url=True),
        }
        want = template
        for tag, replacement in lists.items():
            self.assertEqual(want.count(tag), 1, tag)
            want = want.replace(tag, replacement)
        self.assertEqual(result.out.decode(), want)


if __name__ == "__main__":
    unittest.main()
