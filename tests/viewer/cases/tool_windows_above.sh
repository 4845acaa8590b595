# The List, Info and Histogram windows stay above the main window they
# belong to: after L opens the List over the main window, after a restart
# with them open, after a change of interface style and a return to the main
# window, after Ctrl+O with the Open dialog cancelled, after a click on the
# main window while the List was active, and after a Save, to a new name and
# over an existing file. Each time the windows' order puts them above the
# main window, also once the main window's watch over that order has ended,
# and in the screenshot the List's text column, where it lies over the red
# picture, shows no red. Shots stay in out/.
convert-im6.q16 -size 600x400 xc:red "$VX_DATA/a.png"
convert-im6.q16 -size 600x400 xc:red "$VX_DATA/b.png"
list=class=VxDcTl
info="class=VxTool,title=Info"
histogram="class=VxTool,title=Histogram"
# The watch's starts and ends reach the viewer's log.
VX_EXTRA_DEBUG=+debugstr

# no_red FILE: no pure red pixel right of the List's thumbnail column.
no_red() {
    local n
    n=$(convert-im6.q16 "$1" -crop "+100+0" +repage -fill black +opaque '#FF0000' \
        -fill white -opaque '#FF0000' -format '%[fx:int(mean*w*h+0.5)]' info:)
    [ "$n" = 0 ] && return 0
    VX_WHY="$(basename "$1"): $n pixels of the main window's picture over the List"
    return 1
}

# in_order: the List, Info and Histogram come before the main window in the
# windows' order (topmost first); VX_WHY says how they lie when not.
in_order() {
    local order
    order=$(vx_drive list 'title~=*' | awk -v m="$main" -v l="$list_handle" -v i="$info_handle" \
        -v h="$histogram_handle" '
        $1 == m { printf " main" } $1 == l { printf " list" } $1 == i { printf " info" }
        $1 == h { printf " histogram" }')
    [[ $order == *list*main* && $order == *info*main* && $order == *histogram*main* ]] && return 0
    VX_WHY="windows topmost first:$order, want list, info and histogram above main"
    return 1
}

# watch_ended: the main window has stopped watching the order (it ends the
# watch once it has lifted them after an activation, or after 5 s): as many
# ends as starts in the log.
watch_ended() {
    local started ended
    started=$(vx_trace_count 'owned windows watch started')
    ended=$(vx_trace_count 'owned windows watch ended')
    ((started == ended))
}

# above WHAT SHOT: in order while the main window watches it, and again once
# it has stopped watching; the List's client area is its own.
above() {
    main=$(vx_drive wait class=Vx) || vx_fail "$1: no main window"
    list_handle=$(vx_drive wait "$list") || vx_fail "$1: no List window"
    info_handle=$(vx_drive wait "$info") || vx_fail "$1: no Info window"
    histogram_handle=$(vx_drive wait "$histogram") || vx_fail "$1: no Histogram window"
    vx_until in_order || vx_fail "$1: $VX_WHY"
    vx_until watch_ended || vx_fail "$1: the main window's watch did not end"
    in_order || vx_fail "$1, after the watch ended: $VX_WHY"
    vx_expect_screen "$list" "$VX_OUT/list-$2.png" no_red
}

# save_as NAME: the save dialog with PNG chosen, the name typed, Enter.
save_as() {
    vx_open_save_dialog 2
    vx_drive set-text "$VX_SAVE_DIALOG" 1148 "$(vx_dos_path "$VX_DATA/$1")" >/dev/null
    vx_drive keys "$VX_SAVE_DIALOG" $'\n' >/dev/null || vx_fail "cannot press Enter in the save dialog"
}

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_drive activate class=Vx >/dev/null || vx_fail "cannot bring the main window up"
vx_drive input-keys 0x4C >/dev/null # L
vx_drive wait "$list" >/dev/null || vx_fail "L opened no List window"
vx_command "$CMD_INFO_WINDOW"
vx_command "$CMD_HISTOGRAM_WINDOW"
# The List over the right half of the main window (520 x 411 at 0, 0), where
# it opens again at the next start.
vx_drive move "$list" 300 100 315 600 >/dev/null
above "List opened" opened
vx_viewer_close

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
above "restarted with all three open" restart
import-im6.q16 -window root "$VX_OUT/screen-restart.png"

vx_command "$CMD_STYLE_DARK"
vx_drive activate class=Vx >/dev/null || vx_fail "cannot bring the main window up"
above "style changed, main window brought up" style

# The main window takes the focus back when the Open dialog closes, and when
# it is clicked: Wine raises it then, and puts it first in the windows' order
# on the exposure that follows, a moment later.
vx_drive activate class=Vx >/dev/null || vx_fail "cannot bring the main window up"
vx_drive input-keys 0x11+0x4F >/dev/null # Ctrl+O
dialog=$(vx_drive wait "title=Open image file") || vx_fail "Ctrl+O opened no Open dialog"
vx_drive press "$dialog" 2 >/dev/null
vx_drive wait-gone "$dialog" >/dev/null || vx_fail "the Open dialog stays"
above "Open dialog cancelled" open

vx_drive activate "$list" >/dev/null || vx_fail "cannot make the List active"
# A point of the main window's picture that the List leaves free.
vx_drive click class=Vx 100 300 >/dev/null || vx_fail "cannot click the main window"
above "main window clicked" click

# A Save: the save dialog closes, the file is written in the background, the
# List gains it and the status tip says so.
save_as c.png
vx_wait_file "$VX_DATA/c.png"
vx_drive wait-title "$list" 'Image 1/3 *' >/dev/null || vx_fail "the List did not list c.png"
above "saved to a new name" save-new
import-im6.q16 -window root "$VX_OUT/screen-save-new.png"

# Typed b.bmp, saved as PNG: b.png exists, and the viewer asks.
save_as b.bmp
vx_answer 6 "question before b.png is replaced"
replaced() { vx_file_written "$VX_DATA/b.png" && ! cmp -s "$VX_DATA/a.png" "$VX_DATA/b.png"; }
vx_until replaced || vx_fail "b.png was not replaced"
above "saved over b.png" save-replace

vx_drive click class=Vx 100 300 >/dev/null || vx_fail "cannot click the main window"
above "main window clicked after the saves" save-click
vx_viewer_close
