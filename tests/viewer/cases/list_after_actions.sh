# The List, opened for the first time after the Actions window, leaves the
# Actions window's caption clear: a click on its close button closes it.
# (The other order, the Actions window after the List, is in window_places.)
convert-im6.q16 -size 400x300 xc:red "$VX_DATA/a.png"

# rect SEL: sets X Y W H (the window) and CX CY CW CH (its client area).
rect() {
    read -r X Y W H CX CY CW CH <<<"$(vx_drive rect "$1")" || vx_fail "no window $1"
}

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_command "$CMD_ACTIONS_WINDOW"
vx_drive wait title=Actions >/dev/null || vx_fail "no Actions window"
vx_command "$CMD_LIST_WINDOW"
vx_drive wait class=VxDcTl >/dev/null || vx_fail "no List window"
vx_shot_settled class=VxDcTl "$VX_OUT/list.png"
import-im6.q16 -window root "$VX_OUT/screen-list-after-actions.png"

rect title=Actions
actions_left=$X actions_top=$Y actions_right=$((X + W)) actions_client=$CY
caption=$((CY - Y - (CX - X)))
rect class=VxDcTl
((X >= actions_right || X + W <= actions_left || Y >= actions_client || Y + H <= actions_top)) ||
    vx_fail "the List ($X $Y $W $H) covers the Actions window's caption ($actions_left $actions_top $actions_right $actions_client)"
# Close is the caption's last button, a caption high and wide inside the
# frame: a click there as the user's, which goes to whatever window the
# screen shows at that point.
rect title=Actions
vx_drive click title=Actions $((CW - caption / 2)) $((-caption / 2)) >/dev/null ||
    vx_fail "cannot click the Actions window's close button"
vx_drive wait-gone title=Actions >/dev/null || vx_fail "a click on the Actions window's close button left it open"
vx_drive wait class=VxDcTl >/dev/null || vx_fail "the List went with the Actions window"
vx_viewer_close
