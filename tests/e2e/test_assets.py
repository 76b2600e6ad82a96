"""The modern page's style sheet and scripts (src/output/assets) on their own: eslint and
stylelint with the configurations in tests/lint, the scripts' unit tests under node --test, and
the program carrying each file exactly as it is, so that the golden pages can mask them.

The linters and Node.js are skipped visibly when missing (tests/setup installs them), unless CI
is set: there a missing one is a failure.
"""

import glob
import os
import shutil
import subprocess
import unittest

from e2e_util import ASSETS, SOURCE, E2ETest, asset, make_tree, run

LINT = os.path.join(SOURCE, "tests", "lint")
NODE = shutil.which("node")


class Assets(E2ETest):
    def tool(self, name):
        """The linter's command from tests/lint, or a skip (a failure in CI) when it is missing."""
        path = os.path.join(LINT, "node_modules", ".bin", name)
        lack = "no node on PATH" if NODE is None else (
            None if os.access(path, os.X_OK) else f"no tests/lint/node_modules/.bin/{name}")
        if lack is not None:
            if os.environ.get("CI"):
                self.fail(f"{name} cannot run in CI: {lack}")
            self.skipTest(f"{name} cannot run: {lack}; run tests/setup")
        return path

    def check(self, command):
        result = subprocess.run(command, cwd=SOURCE, capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_eslint(self):
        self.check([self.tool("eslint"), "--config", os.path.join(LINT, "eslint.config.js"),
                    "--max-warnings", "0", ASSETS])

    def test_stylelint(self):
        self.check([self.tool("stylelint"), "--config", os.path.join(LINT, "stylelint.config.js"),
                    "--max-warnings", "0", os.path.join(ASSETS, "*.css")])

    def test_unit_tests_under_node(self):
        if NODE is None:
            if os.environ.get("CI"):
                self.fail("no node on PATH in CI")
            self.skipTest("no node on PATH; run tests/setup")
        tests = sorted(glob.glob(os.path.join(ASSETS, "*_test.mjs")))
        self.assertTrue(tests)
        self.check([NODE, "--test", *tests])

    def test_the_page_carries_each_file_as_it_is(self):
        # A tree's page carries all three, each once, between its own tags.
        make_tree(self.dir, {"a.html": "<title>A</title>", "sub/b.html": "<title>B</title>"})
        result = run(["-r", "-q", "--layout=modern"], self.dir)
        self.assertEqual(result.status, 0, result)
        with open(os.path.join(self.dir, "index.html"), "rb") as f:
            page = f.read()
        for name, tag in (("modern.css", b"style"), ("modern.js", b"script"),
                          ("search.js", b"script")):
            with self.subTest(asset=name):
                text = asset(name)
                self.assertTrue(text.startswith(b"\n") and text.endswith(b"\n"))
                self.assertEqual(page.count(b"<%s>%s</%s>" % (tag, text, tag)), 1)
                self.assertNotIn(b"The build embeds this file", page)


if __name__ == "__main__":
    unittest.main()
