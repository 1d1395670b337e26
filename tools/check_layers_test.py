#!/usr/bin/env python3
"""The layer check against small trees: every way a core file can reach the window layer
is refused, by its includes or, compiled, by its objects; the clean tree passes."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")
CXX = shutil.which("c++") or shutil.which("g++")

CLEAN = {
    "src/core/text.hpp": "#pragma once\nnamespace qm { int core_answer(); }\n",
    "src/core/text.cpp": '#include "core/text.hpp"\n#include <string>\nnamespace qm { int core_answer() { return 1; } }\n',
    "src/ui/app.hpp": "#pragma once\nnamespace qm { int ui_answer(); }\n",
    "src/ui/app.cpp": '#include "ui/app.hpp"\n#include <core/text.hpp>\n'
                      "namespace qm { int ui_answer() { return core_answer() + 1; } }\n",
    "src/main.cpp": '#include "ui/app.hpp"\nint main() { return qm::ui_answer(); }\n',
}
CORE_TAIL = "namespace qm { int core_answer() { return 1; } }\n"


def core_text(head, tail=CORE_TAIL):
    return {"src/core/text.cpp": head + tail}


class LayerCheck(unittest.TestCase):
    def tree(self, changes):
        root = tempfile.mkdtemp(prefix="layers-")
        self.addCleanup(shutil.rmtree, root)
        for rel, text in {**CLEAN, **changes}.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        return root

    def build(self, root):
        """Compiles every .cpp of the tree into build/ and writes its compile_commands.json."""
        build = os.path.join(root, "build")
        entries = []
        for dirpath, _, names in os.walk(os.path.join(root, "src")):
            for name in names:
                if not name.endswith(".cpp"):
                    continue
                source = os.path.join(dirpath, name)
                obj = os.path.join("objects", os.path.relpath(source, root) + ".o")
                os.makedirs(os.path.join(build, os.path.dirname(obj)), exist_ok=True)
                command = [CXX, "-std=c++20", "-I", os.path.join(root, "src"), "-o", obj, "-c", source]
                subprocess.run(command, cwd=build, check=True)
                entries.append({"directory": build, "command": " ".join(command), "file": source})
        with open(os.path.join(build, "compile_commands.json"), "w", encoding="utf-8") as f:
            json.dump(entries, f)
        return build

    def check(self, root, *builds):
        run = subprocess.run([sys.executable, CHECK, "--root", root, *builds], capture_output=True, text=True)
        return run.returncode, run.stdout

    def test_includes(self):
        cases = [
            ("clean", {}, 0, "form layers"),
            ("quoted from src", core_text('#include "ui/app.hpp"\n'), 1,
             "src/core/text.cpp:1: core includes ui/app.hpp (ui is not below core)"),
            ("angle brackets", core_text("#include <ui/app.hpp>\n"), 1,
             "src/core/text.cpp:1: core includes ui/app.hpp (ui is not below core)"),
            ("beside the file", core_text('#include "../ui/app.hpp"\n'), 1, "core includes ../ui/app.hpp"),
            ("continued line", core_text('#include \\\n  <ui/app.hpp>\n'), 1, "core includes ui/app.hpp"),
            ("comment in the directive", core_text("#/* x */include <ui/app.hpp>\n"), 1, "core includes ui/app.hpp"),
            ("digraph", core_text("%:include <ui/app.hpp>\n"), 1, "core includes ui/app.hpp"),
            ("include_next", core_text("#include_next <ui/app.hpp>\n"), 1, "core includes ui/app.hpp"),
            ("computed", core_text('#define H "ui/app.hpp"\n#include H\n'), 1,
             "src/core/text.cpp:2: an include the layer check cannot read (H)"),
            ("peers", {"src/online/a.cpp": '#include "servers/b.hpp"\n', "src/servers/b.hpp": "#pragma once\n"}, 1,
             "online includes servers/b.hpp (servers is not below online)"),
            ("a folder with no layer", {"src/extra/a.cpp": "\n"}, 1, "folder extra has no layer"),
        ]
        for name, changes, code, text in cases:
            with self.subTest(name):
                got, out = self.check(self.tree(changes))
                self.assertEqual(got, code, out)
                self.assertIn(text, out)

    @unittest.skipUnless(CXX, "no C++ compiler")
    def test_objects(self):
        # A declaration written by hand reaches the window layer without any include.
        by_hand = core_text("namespace qm { int ui_answer(); }\n",
                            "namespace qm { int core_answer() { return ui_answer(); } }\n")
        cases = [
            ("clean", {}, 0, "form layers (sources and the objects of 1 build(s))"),
            ("core calls ui", by_hand, 1,
             "src/core/text.cpp: refers to qm::ui_answer(), defined only in src/ui/app.cpp (ui is not below core)"),
        ]
        for name, changes, code, text in cases:
            with self.subTest(name):
                root = self.tree(changes)
                got, out = self.check(root, self.build(root))
                self.assertEqual(got, code, out)
                self.assertIn(text, out)
        # A build folder that was never built is a fault, not a pass.
        root = self.tree({})
        got, out = self.check(root, os.path.join(root, "no-build"))
        self.assertEqual(got, 1, out)
        self.assertIn("no readable compile_commands.json", out)


if __name__ == "__main__":
    unittest.main()
