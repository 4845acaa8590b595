# The Shift dialog: shots in both styles; an apply on a real picture equals
# iltool's shift of it, its recorded action is the one the dialog's code makes
# natively, and undo and redo of it give the picture and the shifted one
# again. A value typed out of range is clamped by the field when the focus
# leaves it; a negative shift is typed with its minus.
. "$(dirname "${BASH_SOURCE[0]}")/../tool_dialogs.sh"
[ -x "$VX_ILTOOL" ] || vx_skip "no iltool"
"$VX_REPLAY" action "$VX_DATA/shift.vxa" shift 17 -9 || vx_fail "vxreplay action failed"
convert-im6.q16 -size 120x80 -seed 4 plasma: -depth 8 "PNG24:$VX_DATA/a.png"
"$VX_ILTOOL" shift "$VX_DATA/a.png" "$VX_DATA/shifted.png" 17 -9 2>/dev/null ||
    vx_fail "iltool shift failed"
dialog="title=Shift"

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_command "$CMD_SHIFT"
vx_drive wait "$dialog" >/dev/null || vx_fail "no Shift dialog"
vx_shot "$dialog" "$VX_OUT/shift-dark.png"
vx_cancel_dialog "$dialog" "Shift dialog"
vx_command "$CMD_STYLE_LIGHT"
vx_command "$CMD_SHIFT"
vx_drive wait "$dialog" >/dev/null || vx_fail "no Shift dialog in the light style"
vx_type_field "$dialog" 1021 500
vx_type_field "$dialog" 1022 -9 # a minus typed in front of the digit
vx_expect_eq "$(vx_drive get-text "$dialog" 1021)" 119 "horizontal field after typing 500"
vx_type_field "$dialog" 1021 17
vx_shot "$dialog" "$VX_OUT/shift-light.png"
vx_drive press "$dialog" 1 >/dev/null
vx_drive wait-gone "$dialog" || vx_fail "the Shift dialog stayed after Apply"
vx_expect_copy shifted.png "shift applied"
vx_command "$CMD_UNDO"
vx_expect_copy a.png "undo of the shift"
vx_command "$CMD_REDO"
vx_expect_copy shifted.png "redo of the shift"
vx_expect_recorded "$VX_DATA/shift.vxa" "Shift action"
