"""Prints, at the end of a CTest run, every test case that was skipped and why: the end-to-end
files' records (tests/e2e/runfile.py) and the unit tests' XML reports, grouped by reason.

    python3 tests/skipsummary.py RECORDS    # CTest runs it after the tests (CTestCustom.cmake)
"""

import glob
import json
import os
import sys
import xml.etree.ElementTree as ET


def e2e_skips(folder):
    skips = []
    for path in sorted(glob.glob(os.path.join(folder, "e2e.*.json"))):
        with open(path, encoding="utf-8") as f:
            skips += [(s["reason"], f'{s["test"]}: {s["case"]}') for s in json.load(f)]
    return skips


def unit_skips(folder):
    skips = []
    for path in sorted(glob.glob(os.path.join(folder, "unit", "*.xml"))):
        try:
            root = ET.parse(path).getroot()
        except ET.ParseError:
            continue
        for case in root.iter("testcase"):
            skipped = case.find("skipped")
            if case.get("result") != "skipped" and skipped is None:
                continue
            # GoogleTest's message is "file:line" and then the text given to GTEST_SKIP().
            message = skipped.get("message", "") if skipped is not None else ""
            reason = message.split("\n", 1)[1].strip() if "\n" in message else message.strip()
            skips.append((reason or "(no reason given)",
                          f'{case.get("classname")}.{case.get("name")}'))
    return skips


def main():
    folder = sys.argv[1]
    skips = e2e_skips(folder) + unit_skips(folder)
    if not skips:
        print("Skipped test cases: none, every test case ran.")
        return 0
    by_reason = {}
    for reason, case in skips:
        by_reason.setdefault(reason, []).append(case)
    print(f"Skipped test cases: {len(skips)} did not run (none of them counts as passed):")
    for reason, cases in sorted(by_reason.items(), key=lambda item: (-len(item[1]), item[0])):
        print(f"  {len(cases)} skipped: {reason}")
        for case in cases:
            print(f"      {case}")
    if any("tests/setup" in reason for reason in by_reason):
        print("Run tests/setup (as root on Debian for the system packages) to install what they need.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
