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

# steps STEP...: driver steps, one driver run for them all.
steps() {
    printf '%s\n' "$@" >"$VX_OUT/steps.txt"
    vx_drive_script "$VX_OUT/steps.txt" >/dev/null || vx_fail "steps: $*"
}
palette_edit() {  # ENTRY: that entry's red to the top (Home), applied
    local dialog="title=Palette" field="title=Palette,control=1015/1025"
    steps "activate class=Vx" "input-keys 0x50" "wait $dialog" \
        "send $field 0x201 1 $(((5 << 16) | 5))" "send $field 0x202 0 $(((5 << 16) | 5))" \
        "send $field 0xB1 0 -1" "type $field $1" "key $dialog,control=1011 0x24" \
        "press $dialog 1" "wait-gone $dialog"
    vx_expect_copy_differs mirrored.png "palette edit of entry $1"
}
keys() {  # CHORD...: system key presses into the main window
    steps "activate class=Vx" "input-keys $*"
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
