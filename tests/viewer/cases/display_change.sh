# A change of display mode (WM_DISPLAYCHANGE) closes the Info, Actions and
# Histogram windows and opens them again where they were, and redraws the
# List window, an open colour chooser and the font dialog; a change of
# interface style redraws an open colour chooser and the multipage dialog.
# The redraws are read from Wine's trace of RedrawWindow (the win channel).
convert-im6.q16 -size 60x40 xc:red xc:lime xc:blue "$VX_DATA/three.tif"
WM_DISPLAYCHANGE=0x7E
chooser="title=Vx Background Color"

# redrawn SEL WHAT: the window was redrawn since the mark.
redrawn() {
    local handle
    handle=$(vx_drive wait "$1") || vx_fail "no $2"
    # A display change first closes and opens three windows again: a loaded
    # machine takes seconds over it.
    vx_until vx_trace_has ":trace:win:NtUserRedrawWindow $handle " || vx_fail "the $2 was not redrawn"
}

# display_change: the main window learns of a new display mode (it is
# posted: a modal dialog's loop hands it on).
display_change() {
    vx_mark
    vx_drive message class=Vx $WM_DISPLAYCHANGE 24 $(((1024 << 16) | 1280)) >/dev/null ||
        vx_fail "cannot post the display change"
}

VX_EXTRA_DEBUG=trace+win vx_viewer_start
vx_command "$CMD_WARNING_MESSAGES" # warning messages off: ImageMagick's TIFF pages carry some
vx_drop "$VX_DATA/three.tif"
vx_wait_title 'three.tif *' >/dev/null
for id in "$CMD_INFO_WINDOW" "$CMD_LIST_WINDOW" "$CMD_HISTOGRAM_WINDOW" "$CMD_ACTIONS_WINDOW"; do vx_command "$id"; done
declare -A before
for name in Info Actions Histogram; do
    before[$name]="$(vx_drive wait "title=$name") $(vx_drive rect "title=$name")"
done
vx_drive wait class=VxDcTl >/dev/null || vx_fail "no List window"

# Over the modal colour chooser.
vx_command "$CMD_BACKGROUND_COLOR"
vx_drive wait "$chooser" >/dev/null || vx_fail "no colour chooser"
display_change
for name in Info Actions Histogram; do
    read -r old rect <<<"${before[$name]}"
    vx_until vx_other_window "title=$name" "$old" || vx_fail "the $name window was not opened again"
    vx_expect_eq "$(vx_drive rect "title=$name")" "$rect" "place of the reopened $name window"
done
import-im6.q16 -window root "$VX_OUT/display-changed.png"
redrawn class=VxDcTl "List window"
redrawn "$chooser" "colour chooser"

# A change of style redraws the chooser too.
vx_mark
vx_command "$CMD_STYLE_DARK"
redrawn "$chooser" "colour chooser after the style change"
vx_cancel_dialog "$chooser" "colour chooser"

# The multipage dialog redraws with a change of style.
vx_drive wait "title=Multipage Image" >/dev/null || vx_fail "no multipage dialog"
vx_mark
vx_command "$CMD_STYLE_LIGHT"
redrawn "title=Multipage Image" "multipage dialog"

# The font dialog of Write Text redraws with a change of display mode.
vx_command "$CMD_WRITE_TEXT"
vx_drive wait "title=Write Text" >/dev/null || vx_fail "no Write Text dialog"
vx_drive press "title=Write Text" 1050 >/dev/null
vx_drive wait "title=Select Font" >/dev/null || vx_fail "no font dialog"
display_change
redrawn "title=Select Font" "font dialog"
vx_cancel_dialog "title=Select Font" "font dialog"
vx_cancel_dialog "title=Write Text" "Write Text dialog"
vx_viewer_close
