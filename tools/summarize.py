#!/usr/bin/env python3
"""Counts passed and failed tests over the GoogleTest reports and the pass/fail checks.

A report that is missing counts as one failure (the binary did not run or crashed)."""
import os
import sys
import xml.etree.ElementTree as ET


def main():
    res = sys.argv[1]
    passed = failed = 0
    for name in sys.argv[2:]:
        path = os.path.join(res, name)
        try:
            root = ET.parse(path).getroot()
        except (OSError, ET.ParseError):
            print(f"{name}: no report (the test binary did not finish)")
            failed += 1
            continue
        for case in root.iter("testcase"):
            if case.get("status") == "notrun" or case.get("result") == "skipped":
                continue
            if case.find("failure") is not None:
                failed += 1
                print(f"FAILED {name}: {case.get('classname')}.{case.get('name')}")
            else:
                passed += 1
    checks = os.path.join(res, "checks.txt")
    if os.path.exists(checks):
        for line in open(checks):
            word, _, what = line.strip().partition(" ")
            if word == "PASS":
                passed += 1
            elif word == "FAIL":
                failed += 1
                print(f"FAILED check: {what}")
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed or passed == 0 else 0)


if __name__ == "__main__":
    main()
