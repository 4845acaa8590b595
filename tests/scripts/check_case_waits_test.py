#!/usr/bin/env python3
"""Runs scripts/check_case_waits.py over small case scripts written to a
temporary folder."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "check_case_waits.py")


def run(text, helper=None):
    """Checks TEXT as a case (and HELPER as a helper library beside it);
    answers the exit status and the faults as "LINE: KIND"."""
    with tempfile.TemporaryDirectory() as root:
        path = os.path.join(root, "case.sh")
        with open(path, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(text))
        args = [root]
        if helper is not None:
            with open(os.path.join(root, "env.sh"), "w", encoding="utf-8") as f:
                f.write(textwrap.dedent(helper))
            args = ["--helpers", os.path.join(root, "env.sh"), "--", root]
        done = subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True)
    faults = []
    for line in done.stdout.splitlines()[:-1]:
        where, what = line.split(": ", 1)
        faults.append(where.rsplit(":", 1)[1] + ": " + what.split(":")[0].split(" (")[0])
    return done.returncode, faults


SLEEP = "sleeps or waits a time of its own"
CLOCK = "reads the clock"
TRACE = "reads the viewer's trace by hand"
BREAK = "leaves a loop early"
WHILE = "a while loop"


class CheckCaseWaitsTest(unittest.TestCase):
    def test_bad_waits(self):
        cases = [
            ("counted poll bounded by a variable", """\
                tries=50
                for ((i = 0; i < tries; i++)); do [ -s "$f" ] && break; sleep 0.1; done
                """, ["2: " + SLEEP, "2: " + BREAK]),
            ("while over a counter and a bound", """\
                n=0
                while [ "$n" -lt "$max" ]; do
                    check && return 0
                    n=$((n + 1))
                done
                """, ["2: " + WHILE, "3: " + BREAK]),
            ("until with a counter", """\
                until check || ((n++ > max)); do vx_drive key class=Vx 0x20 >/dev/null; done
                """, ["1: an until loop"]),
            ("for over a list of numbers, each a short wait", """\
                for i in 1 2 3 4 5 6 7 8 9 10; do
                    vx_drive post class=Vx "$CMD_NEXT_IMAGE" >/dev/null
                    vx_drive --timeout 1 wait-title class=Vx 'b.png *' >/dev/null && break
                done
                """, ["3: " + SLEEP, "3: " + BREAK]),
            ("for over seq, returning from a function", """\
                stored() {
                    local i
                    for i in $(seq 1 100); do
                        [ "$(vx_drive get-text "$1" 1010)" = 30 ] && return 0
                    done
                    return 1
                }
                """, ["4: " + BREAK]),
            ("a deadline loop by hand", """\
                for ((deadline = SECONDS + 30; SECONDS < deadline; )); do
                    [ -e "$f" ] && break
                    sleep 0.05
                done
                """, ["1: " + CLOCK, "2: " + BREAK, "3: " + SLEEP]),
            ("a sleep, another line, then a checked shot", """\
                vx_drive message "$dialog" 0x111 1034 0 >/dev/null
                sleep 0.3
                vx_drive key "$dialog" 0x20 >/dev/null
                vx_shot "$dialog" "$VX_OUT/a.png"
                vx_check_pixel "$VX_OUT/a.png" 3 3 "0 0 0"
                """, ["2: " + SLEEP]),
            ("a screenshot through the case's own helper", """\
                photograph() {
                    sleep 0.5
                    vx_shot "$1" "$2"
                }
                vx_command "$CMD_STYLE_DARK"
                photograph "$dialog" "$VX_OUT/dark.png"
                vx_check_pixel "$VX_OUT/dark.png" 3 3 "0 0 0"
                """, ["2: " + SLEEP]),
            ("a screenshot by xwd after a pause", """\
                vx_command "$CMD_ZOOM_IN"; sleep 1
                xwd -root -silent | convert-im6.q16 xwd:- "$VX_OUT/zoom.png"
                """, ["1: " + SLEEP]),
            ("the trace piped into a reader that leaves at its match", """\
                tail -c +$((VX_TRACE_MARK + 1)) "$VX_VIEWER_LOG" | awk '/Redraw/{exit}'
                """, ["1: " + TRACE]),
            ("a sleep in an embedded script, and one renamed", """\
                python3 - <<'PY'
                import time
                time.sleep(1)
                PY
                pause=sleep
                $pause 1
                """, ["3: sleeps in an embedded script", "5: " + SLEEP]),
            ("read with a time limit, and timeout", """\
                read -r -t 1 line <"$fifo" || true
                timeout 5 tail -f "$VX_OUT/x.log" | grep -m 1 ready
                """, ["1: " + SLEEP, "2: " + SLEEP]),
            ("a mark with no reason allows nothing", """\
                sleep 1 # absence:
                """, ["1: " + SLEEP]),
            ("the deadline set by the case, or given to the helper", """\
                VX_DEADLINE=2 vx_until check
                vx_until 5 check
                """, ["1: " + CLOCK, "2: " + SLEEP]),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                self.assertEqual(run(text), (1, expected))

    def test_good_waits_pass(self):
        self.assertEqual(run("""\
            # Waits by the helpers; loops over work; a marked absence; loops
            # in strings and embedded scripts; a sleep in a comment.
            vx_until vx_file_written "$f" || vx_fail "no file" # sleep 1 in a comment
            vx_expect_value "7 pixel" "radius label" vx_drive get-text "$dialog" 1016
            vx_redo vx_drive post class=Vx "$CMD_NEXT_IMAGE" -- vx_title_is class=Vx 'b.png *'
            for name in a b c; do
                vx_command "$CMD_NEXT_IMAGE" "$name.png *"
                [ "$name" = b ] || continue
            done
            while IFS= read -r -d '' text; do
                [[ $text == Failed* ]] && kind=gallery
            done < <(vx_box_texts)
            sleep 0.3 # absence: no second question comes after Yes to all
            vx_drive --timeout 2 wait-gone "$box" >/dev/null && vx_fail "gone" # absence: it stays
            perl -e 'while (<>) { last if /x/; }' "$f"
            vx_fail "waited while the list was busy, until the end"
            have=$(vx_box_texts | awk '/x/{exit}')
            python3 - "$f" <<'PY'
            while True:
                break
            PY
            found() { [ -e "$1" ] && return 0; return 1; }
            x=$(((5 << 16) | 5))
            """), (0, []))

    def test_helper_libraries_may_wait(self):
        self.assertEqual(run("vx_until check\n", helper="""\
            vx_until() {
                local deadline=$((SECONDS + VX_DEADLINE))
                until "$@"; do
                    ((SECONDS < deadline)) || return 1
                    sleep 0.05
                done
            }
            """), (0, []))

    def test_documented_calls(self):
        with tempfile.TemporaryDirectory() as root:
            with open(os.path.join(root, "case.sh"), "w", encoding="utf-8") as f:
                f.write("vx_until check\n")
            for args, status in [(["--", root], 0), ([root], 0),
                                 (["--", os.path.join(root, "none")], 2)]:
                done = subprocess.run([sys.executable, SCRIPT, *args], capture_output=True,
                                      text=True)
                self.assertEqual(done.returncode, status, args)
                self.assertEqual(done.stderr, "", args)


if __name__ == "__main__":
    unittest.main()
