# The List and Info windows stay above the main window they belong to: after
# L opens the List over the main window, after a restart with both open,
# after a change of interface style and a return to the main window, after
# Ctrl+O with the Open dialog cancelled, and after a click on the main window
# while the List was active. Each time the windows' order puts them above the
# main window, and in the screenshot the List's text column, where it lies
# over the red picture, shows no red. Shots stay in out/.
convert-im6.q16 -size 600x400 xc:red "$VX_DATA/a.png"
convert-im6.q16 -size 600x400 xc:red "$VX_DATA/b.png"
list=class=VxDcTl
info="class=VxTool,title=Info"

# no_red FILE: no pure red pixel right of the List's thumbnail column.
no_red() {
    local n
    n=$(convert-im6.q16 "$1" -crop "+100+0" +repage -fill black +opaque '#FF0000' \
        -fill white -opaque '#FF0000' -format '%[fx:int(mean*w*h+0.5)]' info:)
    [ "$n" = 0 ] && return 0
    VX_WHY="$(basename "$1"): $n pixels of the main window's picture over the List"
    return 1
}

# above WHAT: the List and Info windows come before the main window in the
# windows' order (topmost first), and the List's client area is its own.
above() {
    local main list_handle info_handle order deadline
    main=$(vx_drive wait class=Vx) || vx_fail "$1: no main window"
    list_handle=$(vx_drive wait "$list") || vx_fail "$1: no List window"
    info_handle=$(vx_drive wait "$info") || vx_fail "$1: no Info window"
    for ((deadline = SECONDS + 30; SECONDS < deadline; )); do
        order=$(vx_drive list 'title~=*' | awk -v m="$main" -v l="$list_handle" -v i="$info_handle" '
            $1 == m { printf " main" } $1 == l { printf " list" } $1 == i { printf " info" }')
        [[ $order == *list*main* && $order == *info*main* ]] && break
        sleep 0.1
    done
    [[ $order == *list*main* && $order == *info*main* ]] ||
        vx_fail "$1: windows topmost first:$order, want list and info above main"
    vx_expect_screen "$list" "$VX_OUT/list-$2.png" no_red
}

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_drive activate class=Vx >/dev/null || vx_fail "cannot bring the main window up"
vx_drive input-keys 0x4C >/dev/null # L
vx_drive wait "$list" >/dev/null || vx_fail "L opened no List window"
vx_command "$CMD_INFO_WINDOW"
# The List over the right half of the main window (520 x 411 at 0, 0), where
# it opens again at the next start.
vx_drive move "$list" 300 100 315 600 >/dev/null
above "List opened" opened
vx_viewer_close

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
above "restarted with both open" restart
import-im6.q16 -window root "$VX_OUT/screen-restart.png"

vx_command "$CMD_STYLE_DARK"
vx_drive activate class=Vx >/dev/null || vx_fail "cannot bring the main window up"
above "style changed, main window brought up" style

# The main window takes the focus back when the Open dialog closes, and when
# it is clicked: Wine raises it then, and puts it first in the windows' order
# on the exposure that follows, a moment later. The second waited shows that
# the tool windows do not stay below it.
vx_drive activate class=Vx >/dev/null || vx_fail "cannot bring the main window up"
vx_drive input-keys 0x11+0x4F >/dev/null # Ctrl+O
dialog=$(vx_drive wait "title=Open image file") || vx_fail "Ctrl+O opened no Open dialog"
vx_drive press "$dialog" 2 >/dev/null
vx_drive wait-gone "$dialog" >/dev/null || vx_fail "the Open dialog stays"
sleep 1
above "Open dialog cancelled" open

vx_drive activate "$list" >/dev/null || vx_fail "cannot make the List active"
# A point of the main window's picture that the List leaves free.
vx_drive click class=Vx 100 300 >/dev/null || vx_fail "cannot click the main window"
sleep 1
above "main window clicked" click
vx_viewer_close
