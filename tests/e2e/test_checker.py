"""The HTML checker runs on a page of the built program and reports what it finds.

Skips when Java or the checker is missing, unless CI is set: there that is a failure.
"""

import os
import shutil
import unittest

from e2e_util import SOURCE, E2ETest, check_html

SITE = os.path.join(SOURCE, "examples", "site")


class HtmlChecker(E2ETest):
    def test_checker_reports_on_the_classic_page_of_the_sample_site(self):
        self.require_html_checker()
        for name in os.listdir(SITE):
            if name.endswith(".html") and not name.startswith("index.html"):
                shutil.copy(os.path.join(SITE, name), self.dir)
        result = self.run_here("-f")
        self.assertEqual(result.status, 0, result)
        report = check_html(os.path.join(self.dir, "index.html"))
        # The classic page stays as it always was, faults included: it has no doctype, and the
        # checker must say so (proof that it parsed the page rather than returned nothing).
        self.assertTrue(any("doctype" in e.lower() for e in report.errors), report)
        print(f"\nHTML checker, classic page: {len(report.errors)} errors, "
              f"{len(report.warnings)} warnings", *report.errors, *report.warnings, sep="\n  ")

    def test_tree_pages_add_no_faults(self):
        self.require_html_checker()
        self.tree({"a b.html": "<title>A</title>", "sub/c.html": "<title>C</title>",
                   "sub/deep/d.html": "<title>D</title>"})
        single = self.run_here("-o", "single.html", "-q")
        self.assertEqual(single.status, 0, single)
        faults = {e.split(": ", 1)[1] for e in check_html(os.path.join(self.dir, "single.html")).errors}
        result = self.run_here("-r", "-q")
        self.assertEqual(result.status, 0, result)
        # The classic page's own faults stay; the list of pages adds none.
        report = check_html(os.path.join(self.dir, "sub", "index.html"))
        self.assertLessEqual({e.split(": ", 1)[1] for e in report.errors}, faults, report)
        modern = self.run_here("-r", "-f", "--layout=modern")
        self.assertEqual(modern.status, 0, modern)
        report = check_html(os.path.join(self.dir, "sub", "index.html"))
        self.assertEqual((report.errors, report.warnings), ([], []), report)


if __name__ == "__main__":
    unittest.main()
