"""Prints, at the end of a CTest run, every test case that was skipped and why: the end-to-end
files' records (tests/e2e/runfile.py) and the unit tests' XML reports, grouped by reason; and,
when only some of the tests ran (ctest -R, -E, -L, --rerun-failed), how many of them.

    python3 tests/skipsummary.py clear RECORDS                  # CTest runs it before the tests
    python3 tests/skipsummary.py summary RECORDS CTEST BUILD    # and this after them
                                                                # (CTestCustom.cmake)
"""

import glob
import json
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

# CTest runs the custom commands also when it only lists the tests, as the summary itself has it
# do: that inner run must neither clear the records nor print a summary of its own.
LISTING = "BRINDLEMAP_SKIP_LISTING"
# A test that ran leaves a record; one that did not was filtered out, or ended (crashed) before
# its report was written, which its failure has shown already.
FILTERED = ("%d of %d tests left no record: the run was filtered (-R, -E, -L, --rerun-failed) "
            "or a test ended before it wrote its report.")


def e2e_records(folder):
    """The end-to-end files that ran, and their skipped cases as (reason, case)."""
    ran, skips = set(), []
    for path in sorted(glob.glob(os.path.join(folder, "e2e.*.json"))):
        ran.add(os.path.basename(path)[:-len(".json")])
        with open(path, encoding="utf-8") as f:
            skips += [(s["reason"], f'{s["test"]}: {s["case"]}') for s in json.load(f)]
    return ran, skips


def unit_records(folder):
    """The unit tests that reported, and their skipped cases as (reason, case)."""
    ran, skips = set(), []
    top = os.path.join(folder, "unit")
    for path in sorted(glob.glob(os.path.join(top, "**", "*.xml"), recursive=True)):
        ran.add(os.path.relpath(path, top)[:-len(".xml")])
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
    return ran, skips


def all_tests(ctest, build):
    """The names of every test CTest knows in build, or None when it cannot say."""
    env = dict(os.environ, **{LISTING: "1"})
    try:
        listing = subprocess.run([ctest, "--show-only=json-v1"], cwd=build, env=env,
                                 capture_output=True, timeout=120)
        return {test["name"] for test in json.loads(listing.stdout)["tests"]}
    except (OSError, subprocess.SubprocessError, ValueError, KeyError):
        return None


def summary(folder, ctest, build):
    e2e_ran, e2e_skips = e2e_records(folder)
    unit_ran, unit_skips = unit_records(folder)
    skips = e2e_skips + unit_skips
    known = all_tests(ctest, build)
    ran = len((e2e_ran | unit_ran) & known) if known is not None else None
    filtered = known is not None and ran < len(known)
    if not skips:
        if known is not None and ran == 0:
            print("Skipped test cases: none, as no test ran.")
        elif filtered:
            print(f"Skipped test cases: none in the {ran} tests that ran; {FILTERED % (len(known) - ran, len(known))}")
        else:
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
    if filtered:
        line = FILTERED % (len(known) - ran, len(known))
        print(line[0].upper() + line[1:])
    return 0


def main():
    if os.environ.get(LISTING):
        return 0
    mode, folder = sys.argv[1], sys.argv[2]
    if mode == "clear":
        shutil.rmtree(folder, ignore_errors=True)
        return 0
    return summary(folder, sys.argv[3], sys.argv[4])


if __name__ == "__main__":
    sys.exit(main())
