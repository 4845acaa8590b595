#!/usr/bin/env python3
"""Runs scripts/check_calls.py over small trees compiled in a temporary folder."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "check_calls.py")
COMPILER = os.environ.get("CXX") or shutil.which("c++") or shutil.which("g++")

LAYERS = "low\nhigh\n"
# The calls of each case: source -> the functions it calls (or its text). It
# defines one function named after its file; "shared" is an inline function
# of a header every file includes, defined weakly wherever it is used.
HEADER = "inline int shared(int x) { return x + 1; }\n"


def source(name, calls):
    lines = ['#include "lib/shared.h"\n']
    lines += [f"int {callee}();\n" for callee in calls]
    body = " + ".join([f"{c}()" for c in calls] + ["shared(0)"])
    lines.append(f"int {name}() {{ return {body}; }}\n")
    return "".join(lines)


def build_tree(root, calls, builds):
    """Writes lib/ with the calls; builds: {build folder: [sources]} compiled
    there, with the compile_commands.json CMake would write."""
    os.makedirs(os.path.join(root, "lib"))
    with open(os.path.join(root, "lib", "layers.txt"), "w", encoding="utf-8") as f:
        f.write(LAYERS)
    with open(os.path.join(root, "lib", "shared.h"), "w", encoding="utf-8") as f:
        f.write(HEADER)
    for path, callees in calls.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            name = os.path.splitext(os.path.basename(path))[0]
            f.write(callees if isinstance(callees, str) else source(name, callees))
    for build, paths in builds.items():
        folder = os.path.join(root, build)
        os.makedirs(folder, exist_ok=True)
        entries = []
        for path in paths:
            obj = f"objs/{path}.o"
            os.makedirs(os.path.dirname(os.path.join(folder, obj)), exist_ok=True)
            command = [COMPILER, "-O0", "-I", root, "-o", obj, "-c", os.path.join(root, path)]
            subprocess.run(command, cwd=folder, check=True)
            entries.append({"directory": folder, "command": " ".join(command),
                            "file": os.path.join(root, path)})
        with open(os.path.join(folder, "compile_commands.json"), "w", encoding="utf-8") as f:
            json.dump(entries, f)


def run(root, builds):
    done = subprocess.run([sys.executable, SCRIPT, root, "--trees", "lib",
                           "--builds", *[os.path.join(root, b) for b in builds]],
                          capture_output=True, text=True)
    return done.returncode, done.stdout


@unittest.skipUnless(COMPILER, "no C++ compiler")
class CheckCallsTest(unittest.TestCase):
    def test_circles(self):
        cases = [
            # An upward call alone is no circle; the shared inline function
            # makes no call either way.
            ("one direction", {"lib/low/a.cpp": ["b"], "lib/high/b.cpp": []},
             {"build": ["lib/low/a.cpp", "lib/high/b.cpp"]}, 0,
             ["0 faults, 0 circles inside a room, 2 files"]),
            ("across rooms", {"lib/low/a.cpp": ["b"], "lib/high/b.cpp": ["a"]},
             {"build": ["lib/low/a.cpp", "lib/high/b.cpp"]}, 1,
             ["circle of calls across rooms lib:high, lib:low:",
              "lib/low/a.cpp -> lib/high/b.cpp: b()", "lib/high/b.cpp -> lib/low/a.cpp: a()"]),
            # The Win32 sub-build's objects call the native libraries'.
            ("across rooms and builds", {"lib/low/a.cpp": ["b"], "lib/high/b.cpp": ["a"]},
             {"native": ["lib/low/a.cpp"], "win32": ["lib/high/b.cpp"]}, 1,
             ["circle of calls across rooms lib:high, lib:low:"]),
            # A system function and a method of the same name are two
            # symbols: calling the one is no call of the other.
            ("same name, other symbol",
             {"lib/low/a.cpp": "int CheckMenuItem(int);\nint a() { return CheckMenuItem(1); }\n",
              "lib/high/b.cpp": "int a();\n"
                                "struct Host { int CheckMenuItem(int); };\n"
                                "int Host::CheckMenuItem(int) { return a(); }\n"},
             {"build": ["lib/low/a.cpp", "lib/high/b.cpp"]}, 0, ["0 faults"]),
            ("inside a room", {"lib/low/a.cpp": ["c"], "lib/low/c.cpp": ["a"],
                               "lib/high/b.cpp": ["a"]},
             {"build": ["lib/low/a.cpp", "lib/low/c.cpp", "lib/high/b.cpp"]}, 0,
             ["note: circle of calls inside room lib:low:",
              "0 faults, 1 circles inside a room, 3 files"]),
        ]
        for name, calls, builds, status, texts in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                build_tree(root, calls, builds)
                have_status, output = run(root, builds)
                self.assertEqual(have_status, status, output)
                for text in texts:
                    self.assertIn(text, output)

    def test_unbuilt_tree_fails(self):
        with tempfile.TemporaryDirectory() as root:
            build_tree(root, {"lib/low/a.cpp": []}, {"build": ["lib/low/a.cpp"]})
            os.remove(os.path.join(root, "build", "objs", "lib", "low", "a.cpp.o"))
            status, output = run(root, ["build", "win32"])
            self.assertEqual(status, 1, output)
            self.assertIn("object of lib/low/a.cpp missing", output)
            self.assertIn("win32/compile_commands.json: missing", output)

    def test_build_of_other_sources_fails(self):
        with tempfile.TemporaryDirectory() as root, tempfile.TemporaryDirectory() as other:
            build_tree(root, {"lib/low/a.cpp": []}, {"build": ["lib/low/a.cpp"]})
            os.makedirs(os.path.join(other, "lib"))
            shutil.copy(os.path.join(root, "lib", "layers.txt"), os.path.join(other, "lib"))
            done = subprocess.run([sys.executable, SCRIPT, other, "--trees", "lib",
                                   "--builds", os.path.join(root, "build")],
                                  capture_output=True, text=True)
            self.assertEqual(done.returncode, 1, done.stdout)
            self.assertIn("no object of lib in", done.stdout)


if __name__ == "__main__":
    unittest.main()
