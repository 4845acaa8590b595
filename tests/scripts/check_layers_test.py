#!/usr/bin/env python3
"""Runs scripts/check_layers.py over small trees written to a temporary folder."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "check_layers.py")


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(text))


def run(root, *trees):
    done = subprocess.run([sys.executable, SCRIPT, root, *trees], capture_output=True, text=True)
    return done.returncode, done.stdout.splitlines()[:-1]  # the last line is the count


# Two trees: lib (rooms low, mid, high, and a public header at its root placed
# on top) may not include app; app may include lib.
LIB_LAYERS = """\
    low   # the lowest room
    mid
    high
    place: all.h high
    forbid: app
    forbid low mid: zlib.h codec/
    """
CLEAN = {
    "lib/layers.txt": LIB_LAYERS,
    "lib/low/a.h": "#pragma once\n",
    "lib/mid/f.cpp": '#include "lib/low/a.h"\n#include <vector>\n',
    "lib/low/a.cpp": '#include "lib/low/a.h"\n',
    "lib/high/b.h": '#include "lib/low/a.h"\n',
    "lib/high/d.h": "#pragma once\n",
    "lib/high/b.cpp": '#include "lib/high/b.h"\n#include <vector>\n#include <zlib.h>\n#include "other/x.h"\n',
    "lib/all.h": '#include "lib/low/a.h"\n#include "lib/high/b.h"\n',
    "app/layers.txt": ".\n",
    "app/main.cpp": '#include "lib/high/b.h"\n',
}


class CheckLayersTest(unittest.TestCase):
    def test_clean_trees_pass(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN)
            self.assertEqual(run(root, "lib", "app"), (0, []))

    def test_each_fault_is_reported(self):
        cases = [
            ("upward include", {"lib/low/a.cpp": '#include "lib/high/d.h"\n'},
             ["lib/low/a.cpp: includes lib/high/d.h of room high, above its own room low"]),
            ("forbidden tree", {"lib/low/a.cpp": '#include "app/main.h"\n'},
             ["lib/low/a.cpp: includes app/main.h of app, which lib may not use"]),
            ("folder without a room", {"lib/stray/c.h": "#pragma once\n"},
             ["lib/stray/c.h: folder not named in lib/layers.txt"]),
            ("placed header below its room", {"lib/low/e.cpp": '#include "lib/all.h"\n'},
             ["lib/low/e.cpp: includes lib/all.h of room high, above its own room low"]),
            ("outside header kept out of a room", {"lib/low/a.cpp": "#include <zlib.h>\n"},
             ["lib/low/a.cpp: includes <zlib.h>, which room low may not use"]),
            ("outside folder kept out of a room", {"lib/low/a.h": "#include <codec/x.h>\n"},
             ["lib/low/a.h: includes <codec/x.h>, which room low may not use"]),
            ("outside header kept out of the second room", {"lib/mid/f.cpp": "#include <zlib.h>\n"},
             ["lib/mid/f.cpp: includes <zlib.h>, which room mid may not use"]),
            ("headers kept out of no room",
             {"lib/layers.txt": LIB_LAYERS.replace("forbid low mid:", "forbid low middle:")},
             ["lib/layers.txt: forbid names middle, which is no room"]),
            ("circle within a room", {"lib/low/c.h": '#include "lib/low/a.h"\n',
                                      "lib/low/a.cpp": '#include "lib/low/c.h"\n'},
             ["circle of includes between lib/low/a, lib/low/c"]),
        ]
        for name, change, expected in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write_tree(root, {**CLEAN, **change})
                self.assertEqual(run(root, "lib", "app"), (1, expected))


if __name__ == "__main__":
    unittest.main()
