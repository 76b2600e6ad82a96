"""Pages built from templates: copied text, insert tags, custom list styles, templates that fail."""

import os
import unittest

from e2e_util import E2ETest

DOC = "<html><head><title>A</title></head><body>a</body></html>\n"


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
        self.tree({"page.tmpl": template})
        result = self.run_here("-q", "-t", "page.tmpl", "-")
        self.assertEqual(result.status, 0, result)
        self.assertEqual(result.err, b"\tnot a template Tag!\n\tnot a template Tag!\n"
                                     b"strange tag arg: \"bogus\"\n")
        self.assertTrue(result.out.startswith(b"<!insert nonsense>\n<!insert list\r\nnumbered>\n"))


if __name__ == "__main__":
    unittest.main()
