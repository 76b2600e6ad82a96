"""The README's and the manual's examples run as written on a copy of the sample site: every
command line of their example blocks ends with status 0 and writes nothing on standard error,
and a page it shows lists documents.
A block's lines run in order in one fresh copy; a line that names -C site, or makes a folder,
runs in the folder above the site, one that begins with "(cd examples/site" where the source
tree's top is, and any other in the site itself."""

import os
import re
import shutil
import subprocess
import unittest

from e2e_util import BIN, SOURCE, E2ETest, environment

STARTS = ("brindlemap ", "mkdir ", "(cd examples/site ")


def is_command(line):
    """Whether a line of an example block is a command (not a message the program writes)."""
    return line == "brindlemap" or line.startswith(STARTS)


def logical_lines(lines):
    """Joins the lines that end in a backslash to the next one."""
    joined, pending = [], ""
    for line in lines:
        if line.endswith("\\"):
            pending += line[:-1] + " "
            continue
        joined.append(pending + line)
        pending = ""
    return joined


def readme_blocks():
    """Each indented block of the README, as its command lines (comments taken off, the build
    step before a command left to the build that ran the tests)."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        text = f.read()
    blocks, block = [], []
    for line in text.split("\n") + [""]:
        if line.startswith("    ") and (not line.startswith("     ") or block):
            block.append(line.strip())
            continue
        commands = []
        for command in logical_lines(block):
            command = re.sub(r"\s{2,}#.*$", "", command)
            command = command.removeprefix("cmake --workflow --preset build && ")
            if is_command(command):
                commands.append(command)
        if commands:
            blocks.append(commands)
        block = []
    return blocks


def manual_blocks():
    """Each indented block (.RS to .RE) of the manual's EXAMPLES section, as its command lines."""
    with open(os.path.join(SOURCE, "doc", "brindlemap.1"), encoding="utf-8") as f:
        page = f.read()
    section = page[page.index("\n.SH EXAMPLES\n"):]
    section = section[:section.index("\n.SH ", 1)]
    blocks = []
    for group in section.split("\n.RS\n")[1:]:
        lines = []
        for line in group.split("\n.RE\n")[0].split("\n"):
            if not line.startswith(".B "):
                continue
            line = line[3:].strip()
            if line.startswith('"') and line.endswith('"'):
                line = line[1:-1]
            for escape, plain in (("\\-", "-"), ("\\(dq", '"'), ("\\(aq", "'"), ("\\e", "\\")):
                line = line.replace(escape, plain)
            lines.append(line.strip())
        commands = [c for c in logical_lines(lines) if is_command(c)]
        if commands:
            blocks.append(commands)
    return blocks


class Examples(E2ETest):
    def setUp(self):
        super().setUp()
        # The source tree's shape, so the README's "../../build/release/brindlemap" is the
        # program under test, and "brindlemap" on PATH too.
        examples = os.path.join(SOURCE, "examples")
        shutil.copytree(examples, os.path.join(self.dir, "tree", "examples"),
                        ignore=shutil.ignore_patterns("index.html*", "*.orig", ".*"))
        self.master = os.path.join(self.dir, "tree")
        bindir = os.path.join(self.master, "build", "release")
        os.makedirs(bindir)
        os.symlink(BIN, os.path.join(bindir, "brindlemap"))

    def run_blocks(self, blocks):
        self.assertTrue(blocks)
        for number, commands in enumerate(blocks):
            top = os.path.join(self.dir, f"copy{number}")
            shutil.copytree(self.master, top, symlinks=True)
            for command in commands:
                with self.subTest(command=command):
                    for tool in ("jq", "less"):
                        if f"| {tool}" in command:
                            self.require_tool(tool)
                    if command.startswith("(cd "):
                        cwd = top
                    elif "-C site" in command or command.startswith("mkdir "):
                        cwd = os.path.join(top, "examples")
                    else:
                        cwd = os.path.join(top, "examples", "site")
                    env = environment({"PATH": os.path.join(top, "build", "release") + ":" +
                                       os.environ.get("PATH", "")})
                    result = subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=cwd,
                                            env=env, stdin=subprocess.DEVNULL,
                                            capture_output=True, timeout=120)
                    self.assertEqual((result.returncode, result.stderr.decode()), (0, ""))
                    # A page shown on standard output lists documents: a filter that matches
                    # none of the site's is no example.
                    if b"<html" in result.stdout:
                        self.assertRegex(result.stdout, rb'href="[a-z-]+\.html"')

    def test_readme_examples(self):
        self.run_blocks(readme_blocks())

    def test_manual_examples(self):
        self.run_blocks(manual_blocks())


if __name__ == "__main__":
    unittest.main()
