#!/usr/bin/env python3
"""How many documents of a documentation tree get a description: runs the built program's JSON
listing over every directory below ROOT that holds .html files (redirect pages left out) and
prints the share with a non-empty description, by where it came from.

    python3 bench/descriptions.py ROOT [PROGRAM] [--show N]

ROOT must be a copy (the program writes nothing with --format=json and -, but the copy keeps
the original safe from any mistake); PROGRAM defaults to build/release/brindlemap. --show N
prints N of the documents left without one.
"""

import json
import os
import subprocess
import sys


def main(argv):
    show = 0
    if "--show" in argv:
        at = argv.index("--show")
        show = int(argv[at + 1])
        del argv[at:at + 2]
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = argv[1]
    program = argv[2] if len(argv) > 2 else os.path.join("build", "release", "brindlemap")
    dirs = sorted({top for top, _, names in os.walk(root)
                   if any(n.lower().endswith(".html") for n in names)})
    total = described = redirects = 0
    sources = {}
    empty = []
    for directory in dirs:
        result = subprocess.run([program, "--format=json", "-I", "-q", "-C", directory, "-"],
                                capture_output=True)
        if not result.stdout:
            continue
        for doc in json.loads(result.stdout)["documents"]:
            if doc.get("redirect_to"):
                redirects += 1
                continue
            total += 1
            source = doc["description_source"] or "none"
            sources[source] = sources.get(source, 0) + 1
            if doc["description"]:
                described += 1
            else:
                empty.append(os.path.join(directory, doc["file"]))
    share = 100.0 * described / total if total else 0.0
    print(f"{described} of {total} documents described ({share:.2f}%), "
          f"{redirects} redirect pages left out")
    print("  by source: " + ", ".join(f"{k} {v}" for k, v in sorted(sources.items())))
    for path in empty[:show]:
        print("  none:", path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
