# The List and the Histogram, laid over the main window's magenta picture,
# stay in front of it on the screen after each kind of file dialog: a Save
# of an edited picture to a new name, a Save over an existing file after
# Yes, a Save that fails with an error box, an Open through the dialog and
# then F11 (the List over the full-screen picture); and after a click on
# the main window that follows each. What is judged is the screen: where a
# tool window lies over the picture, its photograph holds no magenta (the
# order of windows Wine keeps said they were above all along while the
# screen showed the picture). Shots stay in out/.
convert-im6.q16 -size 600x400 xc:magenta "$VX_DATA/a.png"
convert-im6.q16 -size 600x400 xc:magenta "$VX_DATA/b.png"
list=class=VxDcTl
histogram="class=VxTool,title=Histogram"
PNG=2 # the save list's row

# no_magenta FILE: no pixel of the picture's colour in the photograph of a
# tool window's client area (right of the List's thumbnail column).
no_magenta() {
    local n
    n=$(convert-im6.q16 "$1" -crop "+100+0" +repage -fill black +opaque '#FF00FF' \
        -fill white -opaque '#FF00FF' -format '%[fx:int(mean*w*h+0.5)]' info:)
    [ "$n" = 0 ] && return 0
    VX_WHY="$(basename "$1"): $n pixels of the main window's picture over the tool window"
    return 1
}

# in_front WHAT SHOT: both tool windows show on the screen where they lie
# over the picture, once the main window has stopped lifting them (its
# watch after an activation ends within 5 s) and still after that.
in_front() {
    vx_until watch_ended || vx_fail "$1: the main window's watch did not end"
    vx_expect_screen "$list" "$VX_OUT/list-$2.png" no_magenta
    vx_expect_screen "$histogram" "$VX_OUT/histogram-$2.png" no_magenta
}

watch_ended() {
    (($(vx_trace_count 'owned windows watch started') ==
      $(vx_trace_count 'owned windows watch ended')))
}

# then_clicked WHAT SHOT: a click on the picture where no tool window lies,
# with the List active before it.
then_clicked() {
    vx_drive activate "$list" >/dev/null || vx_fail "cannot make the List active"
    vx_drive click class=Vx 60 350 >/dev/null || vx_fail "cannot click the main window"
    in_front "$1, then the main window clicked" "$2-click"
}

# save_as PATH: an edit (a mirror leaves the picture as it looks), then the
# save dialog with PNG chosen, the path typed and Enter.
save_as() {
    vx_command "$CMD_MIRROR_LEFT_RIGHT"
    vx_open_save_dialog $PNG
    vx_drive set-text "$VX_SAVE_DIALOG" 1148 "$(vx_dos_path "$1")" >/dev/null
    vx_drive keys "$VX_SAVE_DIALOG" $'\n' >/dev/null || vx_fail "cannot press Enter in the save dialog"
}

main_width() {
    local rect
    rect=$(vx_drive rect class=Vx) || return 1
    echo "${rect#* * }" | cut -d' ' -f1
}

# The watch's starts and ends reach the viewer's log.
VX_EXTRA_DEBUG=+debugstr
vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_command "$CMD_LIST_WINDOW"
vx_command "$CMD_HISTOGRAM_WINDOW"
vx_drive wait "$list" >/dev/null || vx_fail "no List window"
vx_drive wait "$histogram" >/dev/null || vx_fail "no Histogram window"
# Both over the picture, which fills the main window's client area from its
# top left corner.
vx_drive move class=Vx 0 0 700 560 >/dev/null
vx_drive move "$list" 250 60 300 420 >/dev/null
vx_drive move "$histogram" 20 60 200 180 >/dev/null
vx_drive activate class=Vx >/dev/null || vx_fail "cannot bring the main window up"
in_front "opened" opened

save_as "$VX_DATA/c.png"
vx_wait_file "$VX_DATA/c.png"
in_front "an edit saved to a new name" save-new
then_clicked "an edit saved to a new name" save-new

# Typed b.bmp, saved as PNG: b.png exists, and the viewer asks.
save_as "$VX_DATA/b.bmp"
vx_answer 6 "question before b.png is replaced"
replaced() { vx_file_written "$VX_DATA/b.png" && ! cmp -s "$VX_DATA/a.png" "$VX_DATA/b.png"; }
vx_until replaced || vx_fail "b.png was not replaced"
in_front "an edit saved over b.png after Yes" save-replace
then_clicked "an edit saved over b.png after Yes" save-replace

save_as "$VX_DATA/nowhere/d.png"
vx_drive wait 'title=Vx Error' >/dev/null || vx_fail "no box for the failed save"
vx_expect_box Error "Error saving the image file"
in_front "a failed save" save-failed
then_clicked "a failed save" save-failed

# Open through the dialog (the edit kept unsaved is given up first), then
# F11.
vx_drive activate class=Vx >/dev/null || vx_fail "cannot bring the main window up"
vx_command "$CMD_OPEN_IMAGE"
vx_answer 6 "question before the edit is given up"
dialog=$(vx_drive wait "title=Open image file") || vx_fail "the Open command opened no Open dialog"
vx_drive set-text "$dialog" 1148 "$(vx_dos_path "$VX_DATA/a.png")" >/dev/null
vx_drive keys "$dialog" $'\n' >/dev/null || vx_fail "cannot press Enter in the Open dialog"
vx_wait_title 'a.png *' >/dev/null
in_front "an Open through the dialog" open
# F11 to the main window. Posted, not typed: a key typed at once after the
# activation can reach the X server before its focus has moved to the
# main window, and be lost there.
vx_drive activate class=Vx >/dev/null || vx_fail "cannot bring the main window up"
vx_drive key class=Vx 0x7A >/dev/null # F11
vx_expect_value 1280 "the full-screen width" main_width
vx_until watch_ended || vx_fail "full screen: the main window's watch did not end"
# The List is see-through over the full-screen picture: no pixel of it is
# the picture's own colour.
vx_expect_screen "$list" "$VX_OUT/list-full-screen.png" no_magenta
import-im6.q16 -window root "$VX_OUT/screen-full-screen.png"
vx_drive key class=Vx 0x7A >/dev/null # F11 again
vx_expect_value 700 "the framed width" main_width
vx_viewer_close
