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


if __name__ == "__main__":
    unittest.main()
