"""cmake --install puts the program, its manual, the shells' completions and the examples where
a system looks for them, and what it installed works from there."""

import os
import shutil
import subprocess
import unittest

from e2e_util import BIN, E2ETest, environment

CMAKE = os.environ.get("BRINDLEMAP_CMAKE") or shutil.which("cmake")

INSTALLED = ["bin/brindlemap", "share/man/man1/brindlemap.1.gz",
             "share/bash-completion/completions/brindlemap",
             "share/zsh/vendor-completions/_brindlemap",
             "share/doc/brindlemap/copyright", "share/doc/brindlemap/changelog.gz",
             "share/fish/vendor_completions.d/brindlemap.fish",
             "share/brindlemap/brindlemap-index.schema.json",
             "share/brindlemap/site/faq.html", "share/brindlemap/templates/index.template",
             "share/brindlemap/templates/modern.template",
             "share/brindlemap/templates/modern.itemstyle"]

# Completes the words of the line the way bash does for the installed completion.
COMPLETE = r'''
source "$1"
COMP_LINE=$2; COMP_POINT=${#COMP_LINE}; COMP_WORDS=($COMP_LINE); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
[[ $COMP_LINE == *" " ]] && COMP_CWORD=${#COMP_WORDS[@]}
complete -p brindlemap >/dev/null && _brindlemap && printf '%s\n' "${COMPREPLY[@]}"
'''

# Completes each of the lines $argv[3..] in an interactive zsh on a pseudo-terminal that reads
# the completions in folder $1, printing each candidate and "==" after each line's. The shell's
# compadd (file $2) prints what it is given instead of showing it.
ZSH_COMPLETE = r'''
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z "fpath=(${(q)1} \$fpath); source ${(q)2}"
for line in $argv[3,-1]; do
  zpty -n -w z "$line"$'\t'
  while zpty -r z out; do
    [[ $out == *'@@end'* ]] && { print -r -- '=='; break; }
    [[ $out == *'@@candidate '* ]] && print -r -- ${${out##*@@candidate }%%$'\r'*}
  done
  zpty -n -w z $'\C-u'
done
zpty -d z
'''
ZSH_INIT = r'''
PROMPT=
autoload -Uz compinit; compinit -u -D
compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
  local -a hits apre hpre; builtin compadd -A hits "$@"
  zparseopts -E P:=apre p:=hpre
  local h; for h in $hits; do print -r -- "@@candidate ${IPREFIX}${apre[2]}${hpre[2]}$h"; done
}
finish() { print -r -- "@@end"; comppostfuncs=(finish); }
comppostfuncs=(finish)
bindkey "^I" complete-word
'''


class Install(E2ETest):
    def setUp(self):
        super().setUp()
        if CMAKE is None:
            self.skipTest("cmake is not on PATH")
        self.prefix = os.path.join(self.dir, "staging")
        result = subprocess.run([CMAKE, "--install", os.path.dirname(BIN), "--prefix", self.prefix],
                                capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result)

    def complete(self, line):
        result = subprocess.run(["bash", "--norc", "-c", COMPLETE, "complete", os.path.join(
            self.prefix, "share/bash-completion/completions/brindlemap"), line],
            capture_output=True, cwd=self.dir, env=environment(), timeout=60)
        self.assertEqual(result.returncode, 0, result)
        return result.stdout.decode().split()

    def test_every_file_in_its_standard_place_and_nothing_else(self):
        files = sorted(os.path.relpath(os.path.join(top, name), self.prefix)
                       for top, _, names in os.walk(self.prefix) for name in names)
        for name in INSTALLED:
            self.assertIn(name, files)
        self.assertEqual([f for f in files if not f.startswith(("bin/", "share/"))], [])
        self.assertEqual([f for f in files if f.endswith((".orig", ".bak", "index.html"))], [])
        self.assertTrue(os.access(os.path.join(self.prefix, "bin/brindlemap"), os.X_OK))

    def test_installed_program_manual_and_completion_work(self):
        result = subprocess.run([os.path.join(self.prefix, "bin/brindlemap"), "--version"],
                                capture_output=True, timeout=60)
        self.assertEqual((result.returncode, result.stdout), (0, b"brindlemap version 2.1.4\n"))
        if shutil.which("man"):
            page = subprocess.run(["man", "-l", os.path.join(self.prefix, "share/man/man1/brindlemap.1.gz")],
                                  capture_output=True, env=environment({"MANWIDTH": "80"}),
                                  timeout=60)
            self.assertEqual(page.returncode, 0, page)
            self.assertIn(b"--format=name", page.stdout.replace(b"\xe2\x80\x90", b"-"))
        os.mkdir(os.path.join(self.dir, "docs"))
        self.assertIn("--format=", self.complete("brindlemap --form"))
        self.assertEqual(self.complete("brindlemap --format=s"), ["sitemap"])
        # After a comma, the formats the list does not hold yet.
        self.assertEqual(self.complete("brindlemap --format=html,"),
                         ["html,json", "html,atom", "html,sitemap"])
        self.assertEqual(self.complete("brindlemap --layout "), ["classic", "modern"])
        self.assertEqual(self.complete("brindlemap -C do"), ["docs"])
        self.assertEqual(self.complete("brindlemap -t stag"), ["staging"])

    def test_zsh_reads_its_completion_and_fish_completes_with_its_own(self):
        zsh = os.path.join(self.prefix, "share/zsh/vendor-completions/_brindlemap")
        fish = os.path.join(self.prefix, "share/fish/vendor_completions.d/brindlemap.fish")
        self.require_tool("zsh")
        result = subprocess.run(["zsh", "-n", zsh], capture_output=True, timeout=60)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.tree({"complete.zsh": ZSH_COMPLETE, "init.zsh": ZSH_INIT})
        result = subprocess.run(["zsh", "-f", "complete.zsh", os.path.dirname(zsh), "init.zsh",
                                 "brindlemap --format=json,", "brindlemap --lay"],
                                capture_output=True, cwd=self.dir, env=environment(), timeout=60)
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(result.stdout.decode().split("==\n"),
                         ["--format=json,html\n--format=json,atom\n--format=json,sitemap\n",
                          "--layout\n", ""])
        self.require_tool("fish")
        os.mkdir(os.path.join(self.dir, "docs"))
        # fish answers "candidate<TAB>description" lines for a command line.
        script = ("source $argv[1]; for line in $argv[2..-1]; complete -C $line; echo ==; end")
        lines = ["brindlemap --format=a", "brindlemap --format=atom,j", "brindlemap --sort=m",
                 "brindlemap --sort ",
                 "brindlemap -C do", "brindlemap --lay"]
        result = subprocess.run(["fish", "--no-config", "-c", script, fish] + lines,
                                capture_output=True, cwd=self.dir, env=environment(), timeout=60)
        self.assertEqual(result.returncode, 0, result)
        answers = [[row.split("\t")[0] for row in block.strip().splitlines()]
                   for block in result.stdout.decode().split("==\n")[:-1]]
        # An optional value must be attached, so "--sort date" is offered nothing.
        self.assertEqual(answers, [["--format=atom"], ["--format=atom,json"], ["--sort=mtime"], [],
                                   ["docs/"],
                                   ["--layout"]])


if __name__ == "__main__":
    unittest.main()
