# Where windows and boxes come up. The Histogram, opened for the first time
# beside the main window of the first start, leaves its caption buttons
# free, so a click on Minimise minimises the main window; while it is
# minimised its title keeps the percentage it showed (not 0%). With the main
# window almost as wide as the screen, an error box comes up centred on it,
# the window that asked, and a long line of its text (a file name of 150
# characters) wraps, the box staying narrower than half the screen; a name
# with no blank breaks inside and keeps to the text's column. The List and
# then the Actions window, first opened, leave the captions above them clear.
# At the next start the List and the tool windows that come back, and Info
# then the Histogram opened in turn, lie clear of each other's captions.
# Shots stay in out/.
convert-im6.q16 -size 600x400 xc:red "$VX_DATA/a.png"
long="a picture whose name goes on and on about what it shows and where it was taken and by whom"
long="$long and on which day of which year it was made and why.png"
printf 'not a picture' >"$VX_DATA/$long"
unbroken="$(printf 'Wm%.0s' {1..60}).png"
printf 'not a picture' >"$VX_DATA/$unbroken"
histogram="class=VxTool,title=Histogram"

# rect SEL: sets X Y W H (the window) and CX CY CW CH (its client area).
rect() {
    read -r X Y W H CX CY CW CH <<<"$(vx_drive rect "$1")" || vx_fail "no window $1"
}
# Whether the main window is minimised: Wine leaves it a caption's height.
minimised() {
    rect class=Vx
    ((CH == 0))
}
restored() { ! minimised; }

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_command "$CMD_FIT_IMAGE_TO_WINDOW"
title=$(vx_drive wait-title class=Vx 'a.png *% *') || vx_fail "title in fit mode: have '$title'"

vx_command "$CMD_HISTOGRAM_WINDOW"
vx_drive wait "$histogram" >/dev/null || vx_fail "H opened no Histogram"
import-im6.q16 -window root "$VX_OUT/screen-histogram.png"
# Minimise is the third caption button from the right, each a caption high
# and wide, inside the frame.
rect class=Vx
caption=$((CY - Y - (CX - X)))
vx_drive click class=Vx $((CW - caption * 5 / 2)) $((-caption / 2)) >/dev/null ||
    vx_fail "cannot click the main window's Minimise"
vx_until minimised || vx_fail "a click on Minimise left the main window as it was ($W x $H)"
import-im6.q16 -window root "$VX_OUT/screen-minimised.png"
vx_expect_eq "$(vx_drive title class=Vx)" "$title" "title while minimised"
vx_drive message class=Vx 0x112 0xF120 >/dev/null # WM_SYSCOMMAND SC_RESTORE
vx_until restored || vx_fail "the main window did not come back"
vx_wait_title "$title" >/dev/null

# The box about the long name, dropped on the main window.
vx_drive move class=Vx 0 0 1200 800 >/dev/null || vx_fail "cannot size the main window"
vx_mark
vx_drop "$VX_DATA/$long"
box=$(vx_drive wait "title=Vx Error") || vx_fail "no error box for the file that is no picture"
rect class=Vx
main_x=$((X + W / 2)) main_y=$((Y + H / 2))
rect "$box"
import-im6.q16 -window root "$VX_OUT/screen-box.png"
((W < 640)) || vx_fail "the box is $W pixels wide, want its long line wrapped (< 640)"
((X + W / 2 - main_x <= 2 && main_x - X - W / 2 <= 2 && Y + H / 2 - main_y <= 2 &&
  main_y - Y - H / 2 <= 2)) ||
    vx_fail "box centre ($((X + W / 2)), $((Y + H / 2))), want the main window's ($main_x, $main_y)"
vx_expect_box Error "File: " "why.png"

# A path with no blank to break at is cut into lines that keep within the
# text's column: the box's right margin, 16 pixels beside the text, stays
# clear of ink.
vx_mark
vx_drop "$VX_DATA/$unbroken"
box=$(vx_drive wait "title=Vx Error") || vx_fail "no error box for the unbroken name"
vx_shot_settled "$box" "$VX_OUT/box-unbroken.png"
rect "$box"
margin=$(vx_ink_gaps "$VX_OUT/box-unbroken.png" $((CW - 14)) "$CW" 10 $((CH - 44)))
vx_expect_eq "$margin" " | 14 14" "ink in the box's right margin (gaps | clear before, after)"
vx_expect_box Error "File: "

# The List, opened for the first time while the main window reaches the
# screen's right edge, comes up there below the main window's caption, so
# a click on Minimise still minimises the main window.
vx_drive move class=Vx 160 40 1120 700 >/dev/null || vx_fail "cannot move the main window"
vx_command "$CMD_LIST_WINDOW"
vx_drive wait class=VxDcTl >/dev/null || vx_fail "no List window"
import-im6.q16 -window root "$VX_OUT/screen-list.png"
rect class=Vx
main_top=$Y caption=$((CY - Y - (CX - X)))
rect class=VxDcTl
((Y >= main_top + caption)) ||
    vx_fail "the List's top at $Y covers the main window's caption ($main_top + $caption)"
rect class=Vx
vx_drive click class=Vx $((CW - caption * 5 / 2)) $((-caption / 2)) >/dev/null ||
    vx_fail "cannot click the main window's Minimise"
vx_until minimised || vx_fail "a click on Minimise under the List left the main window as it was"
vx_drive message class=Vx 0x112 0xF120 >/dev/null # WM_SYSCOMMAND SC_RESTORE
vx_until restored || vx_fail "the main window did not come back"

# The Actions window, opened for the first time beside the main window
# where the List is, leaves the List's caption and menu bar clear.
vx_command "$CMD_ACTIONS_WINDOW"
vx_drive wait title=Actions >/dev/null || vx_fail "no Actions window"
rect class=VxDcTl
list_left=$X list_top=$Y list_right=$((X + W)) list_client=$CY
rect title=Actions
((X >= list_right || X + W <= list_left || Y >= list_client || Y + H <= list_top)) ||
    vx_fail "the Actions window ($X $Y $W $H) covers the List's top ($list_left $list_top $list_right $list_client)"
vx_viewer_close

# bands SEL...: the windows found, each as "X Y RIGHT BOTTOM CLIENT_TOP".
bands() {
    local sel
    for sel in "$@"; do
        [ "$(vx_drive count "$sel")" = 1 ] || continue
        rect "$sel"
        echo "$X $Y $((X + W)) $((Y + H)) $CY"
    done
}
# No window of SEL... lies over another's caption (and menu bar), nor has
# its own under another.
captions_clear() {
    local a b found
    VX_WHY=""
    mapfile -t found < <(bands "$@")
    for a in "${found[@]}"; do
        for b in "${found[@]}"; do
            [ "$a" != "$b" ] || continue
            read -r al at ar ab _ <<<"$a"
            read -r bl bt br _ bc <<<"$b"
            ((al < br && bl < ar && at < bc && bt < ab)) &&
                VX_WHY="a window at ($a) covers the caption of the one at ($b)"
        done
    done
    [ -z "$VX_WHY" ]
}
windows=(class=VxDcTl title=Actions "$histogram" "class=VxTool,title=Info")
vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_drive wait class=VxDcTl >/dev/null || vx_fail "the List did not come back"
vx_drive wait title=Actions >/dev/null || vx_fail "the Actions window did not come back"
import-im6.q16 -window root "$VX_OUT/screen-again.png"
captions_clear "${windows[@]}" || vx_fail "windows that came back: $VX_WHY"
vx_drive count "class=VxTool,title=Info" | grep -qx 0 || vx_command "$CMD_INFO_WINDOW"
vx_command "$CMD_INFO_WINDOW"
vx_drive wait "class=VxTool,title=Info" >/dev/null || vx_fail "no Info window"
vx_drive count "$histogram" | grep -qx 0 || vx_command "$CMD_HISTOGRAM_WINDOW"
vx_command "$CMD_HISTOGRAM_WINDOW"
vx_drive wait "$histogram" >/dev/null || vx_fail "no Histogram window"
import-im6.q16 -window root "$VX_OUT/screen-info-histogram.png"
captions_clear "${windows[@]}" || vx_fail "Info then the Histogram: $VX_WHY"
vx_viewer_close
