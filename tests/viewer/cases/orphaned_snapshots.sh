# The undo snapshot that a killed viewer leaves in the settings folder goes
# at the next start; the snapshot of an instance still running stays when
# another instance starts beside it.
convert-im6.q16 -size 64x48 xc:orange -depth 8 "PNG24:$VX_DATA/a.png"
convert-im6.q16 -size 64x48 xc:teal -depth 8 "PNG24:$VX_DATA/b.png"
settings=$(vx_settings_dir)

# The snapshots' names, one a line, in order.
snapshots() { (cd "$settings" 2>/dev/null && ls -1 img*.tmp 2>/dev/null) || true; }
# snapshot_count N: whether N snapshots are there now.
snapshot_count() { [ "$(snapshots | wc -l)" = "$1" ]; }

# kill_viewer: ends the running viewer as a crash would, with no clean-up
# of its own (the process under the viewer's timeout).
kill_viewer() {
    local viewer
    viewer=$(pgrep -P "$VX_VIEWER_PID") || vx_fail "no viewer process under $VX_VIEWER_PID"
    kill -KILL "$viewer"
    # Reaped here, so that the shell does not report the killed job.
    wait "$VX_VIEWER_PID" 2>/dev/null || true
    VX_VIEWER_PID=""
}

# A viewer whose edit wrote a snapshot is killed: the snapshot stays.
vx_viewer_start "$(vx_dos_path "$VX_DATA/b.png")"
vx_wait_title 'b.png *' >/dev/null
vx_command "$CMD_INVERT"
vx_until snapshot_count 1 || vx_fail "no undo snapshot after an edit"
left=$(snapshots)
kill_viewer
vx_drive wait-gone class=Vx >/dev/null || vx_fail "the killed viewer's window stays"
vx_expect_eq "$(snapshots)" "$left" "snapshots after the kill"

# The next start removes it; its own edit writes a snapshot of its own.
vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_expect_eq "$(snapshots)" "" "snapshots once the next viewer has started"
first=$(vx_drive list class=Vx) first_pid=$VX_VIEWER_PID
vx_command "$CMD_INVERT"
vx_until snapshot_count 1 || vx_fail "no undo snapshot after the first instance's edit"
kept=$(snapshots)

# A second instance (started without a path) edits a picture and is killed.
vx_viewer_start
two_windows() { [ "$(vx_drive list class=Vx | wc -l)" = 2 ]; }
vx_until two_windows || vx_fail "the second instance showed no window"
second=$(vx_drive list class=Vx | grep -vx "$first")
vx_drive drop "$second" "$VX_DATA/b.png" >/dev/null || vx_fail "the second instance took no drop"
vx_until vx_title_is "$second" 'b.png *' || vx_fail "the second instance did not open the dropped picture"
vx_drive post "$second" "$CMD_INVERT" >/dev/null
vx_until snapshot_count 2 || vx_fail "no undo snapshot after the second instance's edit"
kill_viewer
vx_drive wait-gone "$second" >/dev/null || vx_fail "the killed instance's window stays"

# A third start beside the first removes the killed one's snapshot and keeps
# the first instance's.
vx_viewer_start
vx_until two_windows || vx_fail "the third instance showed no window"
vx_expect_eq "$(snapshots)" "$kept" "snapshots once the third instance has started"
third=$(vx_drive list class=Vx | grep -vx "$first")
vx_drive message "$third" 0x10 >/dev/null || vx_fail "cannot close the third instance"
vx_until vx_ended "$VX_VIEWER_PID" || vx_fail "the third instance did not end"
VX_VIEWER_PID=$first_pid
vx_expect_eq "$(snapshots)" "$kept" "snapshots after the third instance's exit"
vx_viewer_close_discarding "question on exit after the edit"
vx_expect_eq "$(snapshots)" "" "snapshots after the first instance's exit"
