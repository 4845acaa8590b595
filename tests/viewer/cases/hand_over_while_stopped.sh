# A path handed over while the running instance reads no messages (stopped
# here, as a long print or copy holds it) opens there once it reads them
# again, and only there: the second instance ends at once without a window
# of its own, for a path too long for a global atom as for a short one.
convert-im6.q16 -size 64x48 xc:orange -depth 8 "PNG24:$VX_DATA/a.png"
convert-im6.q16 -size 64x48 xc:teal -depth 8 "PNG24:$VX_DATA/b.png"
deep="$VX_DATA/$(printf 'folder-%02d-with-a-rather-long-name/' $(seq 1 7) | tr -d '\n')"
mkdir -p "$deep"
cp "$VX_DATA/b.png" "$deep/long.png"
long=$(vx_dos_path "$deep/long.png")
((${#long} > 255 && ${#long} < 480)) || vx_fail "the long path has ${#long} characters"

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
# The viewer's own process, below the time limit's.
viewer=$(pgrep -P "$VX_VIEWER_PID" | head -1)
[ -n "$viewer" ] || vx_fail "no viewer process below $VX_VIEWER_PID"
resume() { kill -CONT "$viewer" 2>/dev/null || true; }
trap 'status=$?; resume; vx_wine_cleanup $status' EXIT

# hand_over_stopped FILE TITLE_GLOB
hand_over_stopped() {
    local status=0
    kill -STOP "$viewer" || vx_fail "cannot stop the viewer"
    vx_viewer_run "$1" || status=$?
    sleep 7 # absence: no second main window, longer than a timed wait for an answer would have lasted
    vx_expect_eq "$(vx_drive count class=Vx)" 1 "main windows while the first instance is stopped"
    resume
    vx_expect_eq "$status" 0 "exit status of the instance handing over $(basename "$1")"
    vx_wait_title "$2" >/dev/null
    vx_expect_eq "$(vx_drive count class=Vx)" 1 "main windows after handing over $(basename "$1")"
}
hand_over_stopped "$long" 'long.png *'
hand_over_stopped "$(vx_dos_path "$VX_DATA/a.png")" 'a.png *'
vx_viewer_close
