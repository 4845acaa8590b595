#!/usr/bin/env python3
"""Checks that the viewer's cases under Wine leave waiting to the helpers.

Waiting lives in the helper libraries (tests/viewer/viewer_env.sh,
tests/wine/env.sh): vx_until, vx_expect_*, vx_redo and the driver's wait
steps poll until a state comes, against one default deadline. A case says
what it waits for and never how long, so the rule is one of form, whatever
the names in the case:

- no sleep (sleep, usleep, a language's sleep in an embedded script, read
  -t), no time of its own (timeout, --timeout, seconds given to vx_until,
  which takes none) and no clock (SECONDS,
  VX_DEADLINE): a line may sleep or wait a time of its own only to show that
  something does not happen, and then says so in its comment ("# absence:
  WHY");
- no loop that polls: no while (but for the lines of an input: while
  read), until or select, and no loop that is left early (break, or return
  from inside it);
- no reading of the viewer's trace by hand (VX_VIEWER_LOG, VX_TRACE_MARK):
  the helpers read it whole (vx_box_texts, vx_trace_has, vx_trace_count).

Usage: check_case_waits.py [--helpers FILE...] -- PATH...
PATHs are files or folders whose *.sh are read; the helper files among them
are skipped. Prints each fault and exits 1 when there is any.
"""
import os
import re
import sys

MARK = re.compile(r"#.*\babsence:\s*\S")
SLEEP = re.compile(r"sleep|\bread\b[^;&|<>$]*?\s-[a-zA-Z]*t\b|\btimeout\b|\bvx_until\s+[\d.]+\s")
CLOCK = re.compile(r"\bSECONDS\b|\bVX_DEADLINE\b")
TRACE = re.compile(r"\bVX_VIEWER_LOG\b|\bVX_TRACE_MARK\b")
LOOP = re.compile(r"(?:^|[;&|({]|\b(?:do|then|else)\b)\s*(while|until|select|for)\b")
LEAVE = re.compile(r"(?:^|[;&|({]|\b(?:do|then|else)\b)\s*(break|return)\b")
DONE = re.compile(r"(?:^|[;&|)}]|\s)done\b")
HEREDOC = re.compile(r"(?<!<)<<(-?)\s*(['\"]?)([A-Za-z_]\w*)\2")
# A loop over the lines of an input reads, it does not poll.
READ_LOOP = re.compile(r"while\s+(?:IFS=\S*\s+)?read\b")


def code_and_comment(line, quote):
    """Splits a line at its comment (a # that starts a word outside quotes);
    answers (code, code outside quotes, comment, quote open at the end).
    QUOTE is the quote open at the line's start."""
    code, bare = [], []
    for i, c in enumerate(line):
        if quote:
            code.append(c)
            if c == quote:
                quote = None
            bare.append(" ")
            continue
        if c in "'\"":
            quote = c
            code.append(c)
            bare.append(" ")
        elif c == "#" and (i == 0 or line[i - 1] in " \t;"):
            return "".join(code), "".join(bare), line[i:], None
        else:
            code.append(c)
            bare.append(c)
    return "".join(code), "".join(bare), "", quote


def check_text(path, text):
    faults = []
    loops = []  # the keywords of the loops open at this line
    quote = None
    heredoc = None  # (word, indented) of a here-document being read
    for number, line in enumerate(text.split("\n"), 1):
        where = f"{path}:{number}"
        if heredoc:
            # Another language's code: only its sleeps count.
            if (line.strip() if heredoc[1] else line) == heredoc[0]:
                heredoc = None
            elif SLEEP.search(code_and_comment(line, None)[0]):
                faults.append(f"{where}: sleeps in an embedded script: wait for the state "
                              f"with a helper (vx_until, vx_expect_*)")
            continue
        code, bare, comment, quote = code_and_comment(line, quote)
        if SLEEP.search(code) and not MARK.search(comment):
            faults.append(f"{where}: sleeps or waits a time of its own: wait for the state "
                          f"with a helper (vx_until, vx_expect_*), or mark a wait that shows "
                          f"that nothing happens ('# absence: why')")
        if CLOCK.search(code):
            faults.append(f"{where}: reads the clock: deadlines are the helpers' (one "
                          f"default deadline)")
        if TRACE.search(code):
            faults.append(f"{where}: reads the viewer's trace by hand: use vx_box_texts, "
                          f"vx_trace_has or vx_trace_count")
        for found in LOOP.finditer(bare):
            keyword = found.group(1)
            if keyword != "for" and not READ_LOOP.match(bare, found.start(1)):
                article = "an" if keyword == "until" else "a"
                faults.append(f"{where}: {article} {keyword} loop: polling is the helpers' job "
                              f"(vx_until, vx_redo)")
            loops.append(keyword)
        for keyword in LEAVE.findall(bare):
            if keyword == "break" or loops:
                faults.append(f"{where}: leaves a loop early ({keyword}): a loop that "
                              f"stops when a state has come is a poll (vx_until, vx_redo)")
        for _ in DONE.findall(bare):
            if loops:
                loops.pop()
        opened = HEREDOC.search(code)
        if opened and not quote:
            heredoc = (opened.group(3), opened.group(1) == "-")
    return faults


def case_files(paths, helpers):
    for path in paths:
        names = ([os.path.join(path, n) for n in sorted(os.listdir(path)) if n.endswith(".sh")]
                 if os.path.isdir(path) else [path])
        for name in names:
            if os.path.realpath(name) not in helpers:
                yield name


def main(argv):
    args = argv[1:]
    helpers = set()
    if args[:1] == ["--helpers"]:
        end = args.index("--") if "--" in args else len(args)
        helpers = {os.path.realpath(p) for p in args[1:end]}
        args = args[end + 1:]
    elif args[:1] == ["--"]:
        args = args[1:]
    if not args:
        print(__doc__)
        return 2
    missing = [p for p in args if not os.path.exists(p)]
    for path in missing:
        print(f"{path}: no such file or folder")
    if missing:
        return 2
    faults, count = [], 0
    for path in case_files(args, helpers):
        count += 1
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            faults += check_text(path, f.read())
    for fault in faults:
        print(fault)
    print(f"case waits: {len(faults)} faults in {count} files")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
