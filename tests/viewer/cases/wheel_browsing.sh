# The wheel pages through the folder: over the main window in browse mode (a
# turn towards the user to the next file, away from the user back), over the
# List window in either mode; in zoom mode it zooms the main window's view.
dir="$VX_DATA/wheel"
mkdir -p "$dir"
for spec in "a.png:red" "b.png:lime" "c.png:blue"; do
    convert-im6.q16 -size 40x30 "xc:${spec#*:}" -depth 8 "$dir/${spec%%:*}"
done
list=class=VxDcTl

# wheel SEL DELTA: WM_MOUSEWHEEL with the delta in wParam's high word.
wheel() {
    vx_drive message "$1" 0x20A $((($2 & 0xFFFF) << 16)) 0 >/dev/null
}

vx_viewer_start "$(vx_dos_path "$dir/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_command "$CMD_WHEEL_BROWSE"
# Paging is refused silently while the scan runs: turn until it moves.
vx_redo wheel class=Vx -120 -- vx_title_is class=Vx 'b.png *' ||
    vx_fail "wheel towards the user: have '$(vx_drive title class=Vx)', want 'b.png *'"
wheel class=Vx 120
vx_wait_title 'a.png *' >/dev/null
wheel class=Vx 120 # before the first comes the last
vx_wait_title 'c.png *' >/dev/null

vx_command "$CMD_LIST_WINDOW"
vx_drive wait "$list" >/dev/null || vx_fail "no List window"
vx_drive wait-title "$list" 'Image 3/3 in *wheel' >/dev/null || vx_fail "list title"
wheel "$list" -120
vx_wait_title 'a.png *' >/dev/null

# Zoom mode: the main window zooms, the List window still browses.
vx_command "$CMD_WHEEL_ZOOM"
vx_command "$CMD_FIT_WINDOW_TO_IMAGE" 'a.png [1:1] *'
wheel class=Vx 120
vx_wait_title 'a.png [2:1] *' >/dev/null
wheel "$list" -120
vx_wait_title 'b.png *' >/dev/null
