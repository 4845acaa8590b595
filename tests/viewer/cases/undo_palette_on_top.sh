# A palette edit records no action, so Ctrl+Z takes it back first, alone:
# Mirror, a palette edit, Ctrl+Z asks "Discard changes?" and gives the
# mirrored picture with "Mirror" still the current history entry; the next
# Ctrl+Z undoes the Mirror without asking, Ctrl+Y brings it back. Two palette
# edits on top of the Mirror go together, back to the mirrored picture.
. "$(dirname "${BASH_SOURCE[0]}")/../tool_dialogs.sh"
convert-im6.q16 -size 60x40 -seed 3 plasma: -colors 64 "PNG8:$VX_DATA/p.png"
convert-im6.q16 "$VX_DATA/p.png" "PNG24:$VX_DATA/opened.png"
convert-im6.q16 "$VX_DATA/p.png" -flop "PNG24:$VX_DATA/mirrored.png"
VK_CONTROL=0x11 VK_Y=0x59 VK_Z=0x5A

palette_edit() {  # ENTRY: that entry's red to the top, applied
    local dialog="title=Palette"
    vx_drive activate class=Vx >/dev/null
    vx_drive input-keys 0x50 >/dev/null || vx_fail "cannot press P"
    vx_drive wait "$dialog" >/dev/null || vx_fail "no Palette dialog"
    vx_type_field "$dialog" 1015 "$1"
    vx_slider_keys "$dialog" 1011 0x24 # Home
    vx_tool_close "$dialog" 1 "Palette dialog"
    shown_leaves mirrored.png "palette edit of entry $1"
}
shown_leaves() {  # REFERENCE WHAT: the shown picture leaves REFERENCE
    local i
    for ((i = 0; i < 50; i++)); do
        vx_copy_to "$VX_OUT/shown.bmp"
        vx_check_same "$VX_OUT/shown.bmp" "$VX_DATA/$1" || return 0
        sleep 0.1
    done
    vx_fail "$2 changed nothing"
}
keys() {  # CHORD...: system key presses into the main window
    vx_drive activate class=Vx >/dev/null
    vx_drive input-keys "$@" >/dev/null || vx_fail "cannot press $*"
}
history_is() {  # "DATA TEXT" lines of the history list, then its selection
    vx_expect_eq "$(vx_drive items "title=Actions,control=1011" | head -n -1 | tr '\n' '|')" \
        "$1" "$2"
}

vx_viewer_start "$(vx_dos_path "$VX_DATA/p.png")"
vx_wait_title 'p.png *' >/dev/null
vx_command "$CMD_ACTIONS_WINDOW"
vx_drive wait "title=Actions" >/dev/null || vx_fail "no Actions window"
keys 0x4D # M: mirror left-right
vx_expect_copy mirrored.png "mirror"
palette_edit 24
keys "$VK_CONTROL+$VK_Z"
vx_answer 6 "question before undo drops the palette edit"
vx_expect_copy mirrored.png "undo of the palette edit after the mirror"
history_is "0 Open|0 Mirror|" "history after the undo of the palette edit"
keys "$VK_CONTROL+$VK_Z"
vx_expect_copy opened.png "second undo: the mirror"
vx_drive count "title=Vx Confirmation" | grep -qx 0 || vx_fail "the undo of the mirror asked"
keys "$VK_CONTROL+$VK_Y"
vx_expect_copy mirrored.png "redo of the mirror"

palette_edit 24
palette_edit 40
keys "$VK_CONTROL+$VK_Z"
vx_answer 6 "question before undo drops the two palette edits"
vx_expect_copy mirrored.png "undo of two palette edits"
vx_shot class=Vx "$VX_OUT/undo-palette-on-top.png"
history_is "0 Open|0 Mirror|" "history after the undo of two palette edits"
