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


def run(text):
    with tempfile.TemporaryDirectory() as root:
        path = os.path.join(root, "case.sh")
        with open(path, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(text))
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
    # The last line is the count; the faults name the file's line.
    return done.returncode, [line.split(": ", 1)[0].rsplit(":", 1)[1] + ": " +
                             line.split(": ", 1)[1].split(" (")[0]
                             for line in done.stdout.splitlines()[:-1]]


COUNTED = "counted poll"
SHOT = "screenshot after a fixed sleep"
TRACE = "trace piped into a reader that stops at its match"


class CheckCaseWaitsTest(unittest.TestCase):
    def test_faults(self):
        cases = [
            ("counted poll on one line", """\
                vx_command "$CMD_SAVE"
                for ((i = 0; i < 50; i++)); do [ -s "$f" ] && break; sleep 0.1; done
                """, ["2: " + COUNTED]),
            ("counted poll over lines, sleep nested", """\
                for ((i = 0; i < 200; i++)); do
                    if [ -e "$f" ]; then
                        break
                    else
                        sleep 0.05
                    fi
                done
                """, ["1: " + COUNTED]),
            ("counted by seq, by a range, by a while", """\
                for i in $(seq 1 50); do check && break; sleep 0.1; done
                for i in {1..50}; do check && break; sleep 0.1; done
                n=0
                while [ "$n" -lt 50 ]; do check && break; n=$((n + 1)); sleep 0.1; done
                while ((n++ < 50)); do check && break; sleep 0.1; done
                """, ["1: " + COUNTED, "2: " + COUNTED, "4: " + COUNTED, "5: " + COUNTED]),
            ("counted tries of a timed wait", """\
                stored() {
                    local have i
                    for ((i = 0; i < 100; i++)); do
                        vx_drive post class=Vx "$CMD_NEXT_IMAGE" >/dev/null
                        vx_drive --timeout 1 wait-title class=Vx 'c.png *' >/dev/null && return 0
                    done
                }
                """, ["3: " + COUNTED]),
            ("quotes and a perl loop inside a counted poll", """\
                for ((i = 0; i < 50; i++)); do
                    have=$(perl -e '
                        local $/; my $d = <STDIN>;
                        for (1 .. $d) { print; }' <"$f")
                    [ "$have" = "$1" ] && break
                    sleep 0.1
                done
                """, ["1: " + COUNTED]),
            ("sleep, then a checked shot", """\
                vx_command "$CMD_STYLE_DARK"
                sleep 0.5
                vx_shot "$dialog" "$VX_OUT/dark.png"
                vx_check_pixel "$VX_OUT/dark.png" 3 3 "0 0 0"
                """, ["3: " + SHOT]),
            ("a step between the sleep and the shot waits for nothing", """\
                for anchor in 1034 1037; do
                    vx_drive message "$dialog" 0x111 "$anchor" 0 >/dev/null
                    sleep 0.3
                    vx_drive key "$dialog" 0x20 >/dev/null
                    vx_shot "$dialog" "$VX_OUT/a.png"
                    gaps=$(vx_ink_gaps "$VX_OUT/a.png" 0 9 0 9)
                done
                """, ["5: " + SHOT]),
            ("the trace into a reader that stops early", """\
                vx_box_texts | tr '\\0' '\\n' | grep -q '^Failed' && kind=gallery
                tail -c +$((VX_TRACE_MARK + 1)) "$VX_VIEWER_LOG" | grep -q "Redraw $handle " && return 0
                first=$(vx_box_texts | head -n 1)
                n=$(tail -c +1 "${VX_VIEWER_LOG}" | grep -c -m 1 Redraw)
                tail -c +$((VX_TRACE_MARK + 1)) "$VX_VIEWER_LOG" |
                    grep -q "Redraw $handle " && return 0
                """, ["1: " + TRACE, "2: " + TRACE, "3: " + TRACE, "4: " + TRACE, "5: " + TRACE]),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                self.assertEqual(run(text), (1, expected))

    def test_good_waits_pass(self):
        self.assertEqual(run("""\
            # A deadline poll; a loop of rounds of work; a sleep that shows
            # that nothing happens, then a wait; a shot only to look at.
            for ((deadline = SECONDS + 30; SECONDS < deadline; )); do
                [ -s "$f" ] && break
                sleep 0.1 # for ((i = 0; i < 5; i++)) in a comment
            done
            for ((round = 0; round < 30; round++)); do
                vx_drive post class=Vx "$CMD_NEXT" >/dev/null
                vx_drive --timeout 60 wait-title "$list" 'Image *' >/dev/null || vx_fail "no list"
            done
            wait_until() { # a poll in a helper
                local deadline=$((SECONDS + 30))
                while ((SECONDS < deadline)); do "$@" && return 0; sleep 0.05; done
                return 1
            }
            sleep 0.3
            [ -e "$f" ] && vx_fail "nothing may come"
            vx_expect_screen "$dialog" "$VX_OUT/b.png" vx_check_pixel 3 3 "0 0 0"
            sleep 0.5
            vx_drive wait-title class=Vx 'a.png *' >/dev/null
            vx_shot "$dialog" "$VX_OUT/c.png"
            vx_check_size "$VX_OUT/c.png" 30x30
            python3 -c '
            for x in range(5):
                sleep(1)
            ' "$VX_OUT/c.png"
            sleep 0.2
            vx_shot "$dialog" "$VX_OUT/look.png"
            grep -q "Redraw $handle " <(tail -c +$((VX_TRACE_MARK + 1)) "$VX_VIEWER_LOG")
            vx_box_texts | tr '\\0' '\\n' | sed 's/^/  | /' >&2
            [ -s "$VX_VIEWER_LOG" ] || grep -q x "$f" | head -n 1
            """), (0, []))


if __name__ == "__main__":
    unittest.main()
