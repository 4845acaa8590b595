# A second start with a path hands the path to the running window and ends
# without a window of its own; paths too long for a global atom (more than
# 255 characters) and non-ASCII names arrive too, and a first instance
# opens a long start-up path itself. A second start without a path opens a
# window of its own, not exactly over the first.
convert-im6.q16 -size 64x48 xc:orange -depth 8 "PNG24:$VX_DATA/a.png"
cp "$VX_DATA/a.png" "$VX_DATA/b.png"
cp "$VX_DATA/a.png" "$VX_DATA/bild-ü€.png"
deep="$VX_DATA/$(printf 'folder-%02d-with-a-rather-long-name/' $(seq 1 7) | tr -d '\n')"
mkdir -p "$deep"
cp "$VX_DATA/a.png" "$deep/long.png"
long=$(vx_dos_path "$deep/long.png")
((${#long} > 255 && ${#long} < 480)) || vx_fail "the long path has ${#long} characters"

# hand_over FILE TITLE_GLOB
hand_over() {
    local status=0
    vx_viewer_run "$1" || status=$?
    [ "$status" -ne 124 ] || vx_fail "the second instance did not end"
    vx_wait_title "$2" >/dev/null
    vx_expect_eq "$(vx_drive count class=Vx)" 1 "main windows after handing over $(basename "$1")"
}

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
hand_over "$(vx_dos_path "$VX_DATA/b.png")" 'b.png *'
hand_over "$(vx_dos_path "$VX_DATA/bild-ü€.png")" 'bild-ü€.png *'
hand_over "$long" 'long.png *'
vx_viewer_close

vx_viewer_start "$long"
vx_wait_title 'long.png *' >/dev/null

# WM_COPYDATA texts need not be terminated: one that fills all 480 units of
# the viewer's path buffer is refused with a box that names it, not cut to
# the 479 units that name another file; 479 units without a terminator still
# arrive.
base=$(vx_dos_path "$VX_DATA")
room=$((479 - ${#base} - 10))
first=$(printf 'c%.0s' $(seq 1 $((room / 2))))
second=$(printf 'd%.0s' $(seq 1 $((room - room / 2))))
mkdir -p "$VX_DATA/$first/$second"
cp "$VX_DATA/a.png" "$VX_DATA/$first/$second/cut.png"
cut=$(vx_dos_path "$VX_DATA/$first/$second/cut.png")
((${#cut} == 479)) || vx_fail "the cut path has ${#cut} characters"
vx_expect_eq "$(vx_drive copy-data class=Vx 0x56584F50 "${cut}X")" 1 "answer to 480 units"
vx_expect_box Error "Cannot open" "${cut: -30}X"$'\n\n'"The path has 480 characters"
vx_expect_eq "$(vx_drive copy-data class=Vx 0x56584F50 "$cut")" 1 "answer to 479 units"
vx_wait_title 'cut.png *' >/dev/null
vx_viewer_close

# A second instance started without a path opens its own window, not
# exactly over the first one's.
vx_viewer_start
main1=$(vx_drive list class=Vx) first_pid=$VX_VIEWER_PID
vx_viewer_start # the second instance (its own window counts once both are there)
two_windows() { [ "$(vx_drive list class=Vx | wc -l)" = 2 ]; }
vx_until two_windows || vx_fail "the second instance showed no window"
main2=$(vx_drive list class=Vx | grep -vx "$main1")
read -r x1 y1 _ <<<"$(vx_drive rect "$main1")"
read -r x2 y2 _ <<<"$(vx_drive rect "$main2")"
[ "$x1 $y1" != "$x2 $y2" ] || vx_fail "the second instance's window lies exactly over the first, at $x1 $y1"
vx_drive message "$main2" 0x10 >/dev/null || vx_fail "cannot close the second instance"
vx_until vx_ended "$VX_VIEWER_PID" || vx_fail "the second instance did not end"
VX_VIEWER_PID=$first_pid
vx_viewer_close

# A file handed over while the instance asks whether to exit over an edit is
# not lost: the window stays and opens it. After Yes the edit is let go
# without a second question; after No the file's open asks about the edit.
convert-im6.q16 -size 64x48 xc:teal -depth 8 "PNG24:$VX_DATA/c.png"
vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
# exit_asked_over FILE: an edit, the close, and FILE handed over while the
# question is up.
exit_asked_over() {
    vx_command "$CMD_INVERT"
    vx_mark
    vx_drive message class=Vx 0x10 >/dev/null || vx_fail "cannot close the viewer"
    vx_drive wait "title=Vx Confirmation" >/dev/null || vx_fail "no question on exit"
    vx_until vx_trace_has "Discard changes and exit Vx?" || vx_fail "the question is not the exit's"
    local status=0
    vx_viewer_run "$(vx_dos_path "$VX_DATA/$1")" || status=$?
    vx_expect_eq "$status" 0 "exit status of the instance handing over $1"
}
exit_asked_over c.png
vx_mark
vx_answer 6 "question on exit"
vx_wait_title 'c.png *' >/dev/null
vx_expect_copy c.png "the file handed over during the exit question, after Yes"
vx_expect_eq "$(vx_drive count class=Vx)" 1 "main windows after Yes with a file handed over"
vx_trace_has "Discard changes and open new image?" && vx_fail "a second question came after Yes"

exit_asked_over a.png
vx_mark
vx_answer 7 "question on exit"
vx_until vx_trace_has "Discard changes and open new image?" ||
    vx_fail "no question before the handed-over file replaced the edit"
vx_answer 6 "question before opening the handed-over file"
vx_wait_title 'a.png *' >/dev/null
vx_expect_copy a.png "the file handed over during the exit question, after No"
vx_viewer_close
