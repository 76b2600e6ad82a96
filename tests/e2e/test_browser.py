"""Every link of a generated page, followed in headless Chromium, opens its own document.

Skips (exit status 77) when Chromium, Node.js or the browser test's npm packages are missing,
unless CI is set: there a missing piece is a failure.
"""

import json
import os
import shutil
import subprocess
import sys
import unittest

from e2e_util import SOURCE, E2ETest

BROWSER_DIR = os.path.join(SOURCE, "tests", "browser")
SCRIPT = os.path.join(BROWSER_DIR, "links.mjs")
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
    if not os.path.isdir(os.path.join(BROWSER_DIR, "node_modules", "playwright-core")):
        return "no tests/browser/node_modules (run tests/browser/setup)"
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


lack = missing()
if lack is not None:
    if os.environ.get("CI"):
        raise SystemExit(f"browser test cannot run in CI: {lack}")
    print(f"skipping the browser test: {lack}", file=sys.stderr)
    sys.exit(77)

if __name__ == "__main__":
    unittest.main()
