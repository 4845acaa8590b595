# Undo takes back a Palette edit, which records no action: on a palette PNG,
# P, an entry picked by typing its index, Red to the top with Home, Apply;
# Ctrl+Z asks before it drops the edit, No keeps it, Yes gives the picture as
# opened, and the history still holds "Open" alone. A palette edit before a
# recorded edit does not reach the undo snapshot: undoing the mirror after it
# asks, and Yes gives the opened picture again, not the recoloured one.
. "$(dirname "${BASH_SOURCE[0]}")/../tool_dialogs.sh"
convert-im6.q16 -size 60x40 -seed 3 plasma: -colors 64 "PNG8:$VX_DATA/p.png"
convert-im6.q16 "$VX_DATA/p.png" "PNG24:$VX_DATA/opened.png"

palette_edit() {  # an entry's red to the top, applied
    local dialog="title=Palette"
    vx_drive key class=Vx 0x50 >/dev/null || vx_fail "cannot press P" # VK P
    vx_drive wait "$dialog" >/dev/null || vx_fail "no Palette dialog"
    vx_type_field "$dialog" 1015 "24"
    vx_slider_keys "$dialog" 1011 0x24 # Home
    vx_tool_close "$dialog" 1 "Palette dialog"
}

vx_viewer_start "$(vx_dos_path "$VX_DATA/p.png")"
vx_wait_title 'p.png *' >/dev/null
palette_edit
vx_expect_copy_differs opened.png "first edit"
cp "$VX_OUT/clip.bmp" "$VX_OUT/edited.bmp"
vx_command "$CMD_UNDO"
vx_answer 7 "question before undo drops the palette edit"
vx_copy_to "$VX_OUT/kept.bmp"
vx_check_same "$VX_OUT/kept.bmp" "$VX_OUT/edited.bmp" || vx_fail "No to the question: $VX_WHY"
vx_command "$CMD_UNDO"
vx_answer 6 "question before undo drops the palette edit"
vx_expect_copy opened.png "undo of the palette edit"
vx_shot class=Vx "$VX_OUT/undo-palette.png"
vx_command "$CMD_ACTIONS_WINDOW"
vx_drive wait "title=Actions" >/dev/null || vx_fail "no Actions window"
vx_expect_eq "$(vx_drive items "title=Actions,control=1011" | head -1)" "0 Open" \
    "history after the undo"
vx_expect_eq "$(vx_drive items "title=Actions,control=1011" | wc -l)" 2 "history entries"

# Palette edit, then a recorded mirror: the snapshot is the opened picture.
palette_edit
vx_expect_copy_differs opened.png "second edit"
vx_command "$CMD_MIRROR_LEFT_RIGHT"
vx_command "$CMD_UNDO"
vx_answer 6 "question before undo of the mirror drops the palette edit"
vx_expect_copy opened.png "undo of the mirror after a palette edit"
vx_drive message class=Vx 0x10 >/dev/null
vx_answer 6 "question on exit after the edits"
VX_VIEWER_PID=""
