"""The built-in page through the built program: the sample site's whole page, and the old output."""

import os
import shutil
import unittest

from e2e_util import HOMEPAGE, SOURCE, E2ETest, assert_golden

SITE = os.path.join(SOURCE, "examples", "site")
FIXED_CLOCK = {"SOURCE_DATE_EPOCH": "1750000000", "TZ": "UTC"}


def doc(title):
    return f"<html><head><title>{title}</title></head><body>{title}</body></html>\n"


class BuiltInPage(E2ETest):
    def copy_site(self):
        for name in os.listdir(SITE):
            if name.endswith(".html") and not name.startswith("index.html"):
                shutil.copy(os.path.join(SITE, name), self.dir)

    def test_sample_site_with_the_date(self):
        self.copy_site()
        result = self.run_here("-d", "-", env=FIXED_CLOCK)
        self.assertEqual(result.status, 0, result)
        assert_golden(self, result.out.decode(), "site.html")
        self.assertEqual(result.err, b"")  # standard error is a pipe: no spinner

    def test_sample_site_with_meta_links_numbered_and_an_external_sheet(self):
        self.copy_site()
        result = self.run_here("-m", "-n", "--stylesheet=site.css", "-T", "Docs & <em>notes</em>",
                               "-")
        self.assertEqual(result.status, 0, result)
        assert_golden(self, result.out.decode(), "site-meta.html")
        self.assertEqual(result.err, b"")  # standard error is a pipe: no spinner

    def test_page_in_a_file_matches_the_page_on_standard_output(self):
        self.copy_site()
        result = self.run_here("-d", env=FIXED_CLOCK)
        self.assertEqual(result.status, 0, result)
        assert_golden(self, self.files()["index.html"], "site.html")

    def test_next_run_does_not_list_the_page_it_replaces(self):
        self.tree({"a.html": doc("A")})
        for args in (["-o", "other.html"], ["-f", "-o", "other.html"], ["-f"], ["-f"]):
            result = self.run_here(*args)
            self.assertEqual(result.status, 0, result)
        files = self.files()
        # other.html is an ordinary document to a run that writes index.html.
        self.assertNotIn(b'href="other.html"', files["other.html"])
        self.assertIn(b'href="other.html"', files["index.html"])
        self.assertNotIn(b'href="index.html"', files["index.html"])
        self.assertIn(b'href="a.html"', files["index.html"])

    def test_empty_directory_gets_the_whole_layout(self):
        result = self.run_here("-")
        self.assertEqual(result.status, 0, result)
        self.assertIn(b"</h1>\n\n\n<hr noshade>\n\n<div><p>(no files)</p></div>\n\n\n<hr noshade>\n",
                      result.out)
        self.assertTrue(result.out.endswith(b"</div>\n\n</body>\n</html>\n"), result.out)
        self.assertNotIn(b"\r", result.err)


if __name__ == "__main__":
    unittest.main()
