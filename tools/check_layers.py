#!/usr/bin/env python3
"""Checks that the folders of src/ form layers: each file includes only its own folder and
the folders below it. With --graph, prints which folder includes which.

The layers, lowest first; folders on one line are peers and include none of each other."""
import os
import re
import sys

LAYERS = [
    ["core"],
    ["platform"],
    ["steam"],
    ["binds"],
    ["crosshair"],
    ["scripts"],
    ["settings"],
    ["snapshots"],
    ["update"],
    ["online", "servers", "watcher"],
    ["ui"],
    ["(top)"],  # main, entry, command_line, diagnose
]
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(src, path):
    parts = os.path.relpath(path, src).split(os.sep)
    return "(top)" if len(parts) == 1 else parts[0]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    src = os.path.join(root, "src")
    edges = {}
    faults = []
    for dirpath, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith((".cpp", ".hpp", ".h", ".inc")):
                continue
            path = os.path.join(dirpath, name)
            here = folder_of(src, path)
            if here not in RANK:
                faults.append(f"{os.path.relpath(path, root)}: folder {here} has no layer in tools/check_layers.py")
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    # Includes name a path from src/, or one beside the including file.
                    for base in (dirpath, src):
                        target = os.path.normpath(os.path.join(base, m.group(1)))
                        if os.path.isfile(target):
                            break
                    else:
                        continue  # a third-party header
                    there = folder_of(src, target)
                    if there == here:
                        continue
                    edges.setdefault(here, set()).add(there)
                    if there not in RANK or RANK[there] >= RANK[here]:
                        faults.append(f"{os.path.relpath(path, root)}:{number}: {here} includes {m.group(1)} "
                                      f"({there} is not below {here})")
    if "--graph" in sys.argv:
        for folder in sorted(edges, key=lambda f: (RANK.get(f, 99), f)):
            below = sorted(edges[folder], key=lambda f: (RANK.get(f, 99), f))
            print(f"{folder} -> {' '.join(below)}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) climb the layers")
        return 1
    print("the folders of src/ form layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
