#!/usr/bin/env python3
"""Runs scripts/compiler_warnings.py over build logs: a real compiler's
warning among the lines of configure steps and tools that also say
"warning:"."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "compiler_warnings.py")
COMPILER = os.environ.get("CXX") or shutil.which("c++") or shutil.which("g++")

# Lines of the tool chain in their own forms, each a warning.
COUNTED = [
    "viewer/main_window/view.cpp:12:7: warning: unused variable 'x' [-Wunused-variable]",
    "/src/imglib/io/paths.cpp:40: warning: \"NAME_MAX\" redefined",
    "resources/vx.rc:210:3: Warning: string truncated",
    "\x1b[01m\x1b[Ka.cpp:3:9:\x1b[m\x1b[K \x1b[01;35m\x1b[Kwarning: \x1b[m\x1b[Kunused",
    "gen.c:(.text+0x14): warning: the `gets' function is dangerous and should not be used.",
    "/usr/bin/ld: warning: x.o: missing .note.GNU-stack section implies executable stack",
    "/usr/bin/ld: libfoo.a(bar.o): warning: relocation in read-only section `.text'",
    "/usr/bin/x86_64-linux-gnu-ld: warning: x.o: missing .note.GNU-stack section",
    "/usr/bin/x86_64-linux-gnu-ld.bfd: warning: creating DT_TEXTREL in a PIE",
    "ld.lld: warning: duplicate /DEFAULTLIB",
    "/usr/bin/ld.lld: warning: x.o: linking a section of unknown type",
    "<command-line>: warning: \"FOO\" redefined",
    "cc1plus: warning: command-line option '-Wno-x' is valid for C but not for C++",
    "winegcc: warning: ignoring unknown option",
    "winebuild: warning: spec file has no exports",
]
# Lines of configure steps, CMake, ccache, our own tools and the compiler's
# notes: none is a tool chain warning.
IGNORED = [
    "CMake Warning (dev) at CMakeLists.txt:3 (project):",
    "-- Performing Test HAVE_FLAG - Failed (warning: unused)",
    "ccache: warning: could not find compiler",
    "iltool: warning: the file ends early",
    "[12/490] Generating srgb_tables.cpp: warning: none",
    "a.cpp:3:5: note: declared here",
    "<command-line>: note: this is the location of the previous definition",
    "x86_64-linux-gnu-ccache: warning: no compiler",
    "a.cpp: In function 'int main()':",
    "    3 | int x; // warning: kept",
    "/tmp/gen.py:4: DeprecationWarning: the module is deprecated",
]


def run(lines):
    with tempfile.NamedTemporaryFile("w", suffix=".log", delete=False) as f:
        f.write("\n".join(lines) + "\n")
    try:
        done = subprocess.run([sys.executable, SCRIPT, f.name], capture_output=True, text=True)
    finally:
        os.unlink(f.name)
    return done.returncode, done.stdout.splitlines()


class CompilerWarningsTest(unittest.TestCase):
    def test_each_form(self):
        for line in COUNTED:
            with self.subTest(line):
                self.assertEqual(run(["[1/2] Building", line])[0], 1)
        for line in IGNORED:
            with self.subTest(line):
                self.assertEqual(run(["[1/2] Building", line]), (0, []))

    @unittest.skipUnless(COMPILER, "no C++ compiler")
    def test_real_compiler_warning_among_configure_lines(self):
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "unused.cpp")
            with open(source, "w", encoding="utf-8") as f:
                f.write("int main() {\n    int unused;\n    return 0;\n}\n")
            compiled = subprocess.run(
                [COMPILER, "-Wall", "-c", source, "-o", os.path.join(folder, "unused.o")],
                capture_output=True, text=True, env=dict(os.environ, LC_ALL="C"), check=True)
        log = IGNORED + compiled.stderr.splitlines()
        status, found = run(log)
        self.assertEqual(status, 1)
        self.assertEqual(len(found), 1, found)
        self.assertIn(f"{source}:2:9: warning: unused variable 'unused'", found[0])


if __name__ == "__main__":
    unittest.main()
