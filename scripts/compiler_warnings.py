#!/usr/bin/env python3
"""Prints the warnings of the build's tool chain found in a build log.

What counts is what the compilers, the linker and the Win32 tools say in their
own diagnostic form, read from a build run under LC_ALL=C (in any other
language the compiler says no "warning:"):
  - a compiler's or wrc's located diagnostic, FILE:LINE[:COL]: warning: TEXT
    (gcc and g++, also as winegcc and wineg++ run them; wrc writes
    "Warning:"), or <command-line>: warning: TEXT about a -D option;
  - the linker's, FILE:(SECTION+OFFSET): warning: TEXT, or ld: [FILE: ]warning:
    (ld, ld.bfd, ld.gold, ld.lld, also under the target triplet);
  - a tool chain program's own line, PROGRAM: warning: TEXT (cc1plus about an
    option, collect2, winegcc, winebuild).
A configure step's, CMake's or another tool's line that merely holds
"warning:" is not the compiler's and does not count, nor do the compiler's
"note:" lines that follow a warning.

Usage: compiler_warnings.py LOG
Prints each warning line and exits 1 when there is any, 0 when none.
"""
import re
import sys

ESCAPES = re.compile(r"\x1b\[[0-9;]*[A-Za-z]")
TOOLS = (r"(?:cc1|cc1plus|collect2|lto1|lto-wrapper|cc|c\+\+|gcc|g\+\+"
         r"|(?:x86_64-linux-gnu-)?(?:gcc|g\+\+)(?:-\d+)?"
         r"|(?:x86_64-linux-gnu-)?ld(?:\.bfd|\.gold|\.lld)?"
         r"|winegcc|wineg\+\+|winebuild|wrc)(?:-stable)?")
WARNING = re.compile(
    r"^(?:"
    r"[^\s:][^:]*:\d+(?::\d+)?: [Ww]arning: "        # compiler, wrc, winebuild
    r"|[^\s:][^:]*:\([^)]+\): warning: "            # linker, at a section offset
    r"|<command-line>: warning: "                   # the preprocessor, about a -D
    rf"|(?:\S*/)?{TOOLS}: (?:[^\s:][^:]*: )?warning: "  # a tool chain program
    r")")


def compiler_warnings(lines):
    """The lines of the log that are a tool chain warning, without colours."""
    found = []
    for line in lines:
        line = ESCAPES.sub("", line.rstrip("\n"))
        if WARNING.match(line):
            found.append(line)
    return found


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    with open(argv[1], encoding="utf-8", errors="replace") as f:
        found = compiler_warnings(f)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
