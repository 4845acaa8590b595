#!/usr/bin/env python3
"""Checks how the viewer's cases under Wine wait (shell scripts).

A case waits for what must be seen, against a deadline. Two ways of waiting
that pass on a quiet machine and fail on a busy one are refused:

- a counted poll: a loop bounded by a count of tries (for ((i = 0; i < 50;
  i++)), for i in {1..50}, $(seq ...), while ((n < 50)), [ $n -lt 50 ]) whose
  body sleeps, or waits a while (a driver step given a --timeout) and
  leaves the loop (break, return) once the state has come. Its length depends on how long each try takes; a poll loops
  until a deadline instead (for ((deadline = SECONDS + 30; SECONDS <
  deadline; ))).
- a fixed sleep before a checked screenshot (vx_shot, import -window, whose
  file a later step reads) with no wait between them: the window may not
  have painted yet. The shot is taken in a
  poll until the window shows what it must (vx_expect_screen), or after a
  wait for a state that comes with the paint.
- a pipe that reads the viewer's trace (vx_box_texts, $VX_VIEWER_LOG) into a
  reader that leaves at its first match (grep -q, grep -m, head): under
  pipefail the writer's SIGPIPE fails the pipe once more than a pipe's worth
  of trace follows the match, which a loaded machine's later poll meets.
  Read the texts whole, or let grep read the log itself.

A loop that counts rounds of work (no sleep in it, nothing that leaves it
early) is not a poll.

Usage: check_case_waits.py PATH...   (files, or folders whose *.sh are read)
Prints each fault and exits 1 when there is any.
"""
import os
import re
import sys

LOOP_START = re.compile(r"^(?:\w+=\$\(\s*)?(for|while|until)\b")
COUNTED = [
    re.compile(r"\(\([^;]*;[^;]*\b\w+\s*<=?\s*\d+\s*;"),  # for ((i = 0; i < 50; i++))
    re.compile(r"\b(?:while|until)\s+\(\([^)]*[<>]=?\s*\d+"),  # while ((n < 50))
    re.compile(r"\b(?:while|until)\s+.*-(?:lt|le|gt|ge)\s+\d+"),  # while [ $n -lt 50 ]
    re.compile(r"\bin\s+.*(?:\{\d+\.\.\d+\}|\$\(seq\b)"),  # for i in {1..50}
]
SLEEP = re.compile(r"(?:^|[;&|]\s*|\b(?:do|then|else)\s+)sleep\s")
SHOT = re.compile(r"(?:^|[;&|(]\s*|\b(?:do|then|else)\s+)(?:vx_shot\b|import(?:-im6\.q16)?\s.*-window\b)")
# Steps after which the screen shows what the case waited for.
WAIT = re.compile(r"wait|\bvx_expect_|\bvx_answer\b|\bvx_drop\b|\bvx_viewer_start\b|"
                  r"\bvx_tool_open\b")
# A step that waits up to a time of its own, as a sleep does.
TIMED = re.compile(r"--timeout\s")
# The viewer's trace, and a reader after a pipe that may stop reading early.
TRACE = re.compile(r"\bvx_box_texts\b|\$\{?VX_VIEWER_LOG\b")
EARLY_END = re.compile(r"(?<!\|)\|(?!\|)\s*(?:grep\s(?:\s*-\w+)*?\s*-\w*[qm]|head\b)")
FUNCTION = re.compile(r"^(?:function\s+)?[\w-]+\s*\(\)\s*\{?")


def strip_comment(line, quote=None):
    """The line without its comment (a # that starts a word outside quotes),
    and the quote still open at its end; QUOTE is the one open at its start."""
    for i, c in enumerate(line):
        if quote:
            if c == quote:
                quote = None
            elif c == "\\" and quote == '"':
                continue
        elif c in "'\"":
            quote = c
        elif c == "#" and (i == 0 or line[i - 1] in " \t;"):
            return line[:i], None
    return line, quote


def statements(text):
    """(line number, statement) pairs; a line's statements split at ; and
    && / || outside $(...). A line continued by a backslash, a pipe or a
    quote open at its end is read with the next."""
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        number = i + 1
        line, quote = strip_comment(lines[i])
        line = line.rstrip()
        while (quote or line.endswith("\\") or piped(line)) and i + 1 < len(lines):
            i += 1
            more, quote = strip_comment(lines[i], quote)
            line = (line if quote else line.rstrip("\\")) + " " + more.strip()
            line = line.rstrip()
        i += 1
        for part in split_statement(line):
            part = part.strip()
            if part:
                yield number, part


def piped(line):
    """Whether the line ends in a pipe, which goes on on the next line."""
    return line.endswith("|") and not line.endswith("||")


def split_statement(line):
    """The parts of a line split at ;, && and || outside quotes and
    parentheses (a $(...) or a for ((...)) stays whole)."""
    parts, start, depth, quote, i = [], 0, 0, None, 0
    while i < len(line):
        c = line[i]
        if quote:
            if c == quote:
                quote = None
            elif c == "\\" and quote == '"':
                i += 1
        elif c in "'\"":
            quote = c
        elif c == "\\":
            i += 1
        elif c == "(":
            depth += 1
        elif c == ")":
            depth = max(depth - 1, 0)
        elif depth == 0 and (c == ";" or line[i:i + 2] in ("&&", "||")):
            parts.append(line[start:i])
            i += 1 if c == ";" else 2
            start = i
            continue
        i += 1
    parts.append(line[start:])
    return parts


def shot_file(stmt):
    """The file a screenshot statement writes: its last word."""
    words = stmt.split()
    return words[-1].strip('"') if len(words) > 1 else None


def checked(file, later):
    """Whether a later statement reads the screenshot FILE (one only taken to
    be looked at is not checked)."""
    return file is not None and any(file in stmt for _, stmt in later)


def check_text(path, text):
    faults = []
    loops = []  # per open loop: [line, counted, sleeps, waits and leaves early]
    pending_sleep = None  # line of a sleep not yet followed by a wait
    listed = list(statements(text))
    for index, (number, stmt) in enumerate(listed):
        words = stmt.split()
        if FUNCTION.match(stmt) and not LOOP_START.match(stmt):
            pending_sleep = None
        start = LOOP_START.match(stmt)
        if start:
            counted = any(p.search(stmt) for p in COUNTED)
            loops.append([number, counted, False, [False, False]])
        if SHOT.search(stmt) and pending_sleep is not None and checked(shot_file(stmt),
                                                                       listed[index + 1:]):
            faults.append(f"{path}:{number}: screenshot after a fixed sleep (line "
                          f"{pending_sleep}): take it in a poll until the window "
                          f"shows what it must")
            pending_sleep = None
        trace = TRACE.search(stmt)
        if trace and EARLY_END.search(stmt, trace.end()):
            faults.append(f"{path}:{number}: trace piped into a reader that stops at its "
                          f"match (fails under pipefail): read it whole")
        if SLEEP.search(stmt) or (words and words[0] == "sleep"):
            pending_sleep = number
            for loop in loops:
                loop[2] = True
        elif WAIT.search(stmt):
            pending_sleep = None
        if TIMED.search(stmt):
            for loop in loops:
                loop[3][0] = True
        if loops and re.match(r"(?:break|return\b)", stmt.split("&&")[-1].strip()):
            loops[-1][3][1] = True
        if words and words[-1] == "done" or stmt == "done" or stmt.startswith("done "):
            if loops:
                line, counted, sleeps, (waits, leaves) = loops.pop()
                if counted and (sleeps or (waits and leaves)):
                    faults.append(f"{path}:{line}: counted poll (a loop of tries that "
                                  f"sleeps or waits): poll until a deadline instead")
                if loops and sleeps:
                    loops[-1][2] = True
                if loops and waits:
                    loops[-1][3][0] = True
            # A loop that polled has waited; the sleep in it came before
            # its next try, not before what follows the loop.
            pending_sleep = None
    return faults


def case_files(paths):
    for path in paths:
        if os.path.isdir(path):
            for name in sorted(os.listdir(path)):
                if name.endswith(".sh"):
                    yield os.path.join(path, name)
        else:
            yield path


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    faults, count = [], 0
    for path in case_files(argv[1:]):
        count += 1
        with open(path, encoding="utf-8") as f:
            faults += check_text(path, f.read())
    for fault in faults:
        print(fault)
    print(f"case waits: {len(faults)} faults in {count} files")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
