# Write Text keeps characters outside Latin-1 from the keyboard to the
# picture: the text comes as Unicode key packets (as an input method or an
# on-screen keyboard types them), Enter breaks the line; the field holds it
# all, the recorded action carries the same UTF-16 units, and that action
# replayed from an action-list file draws the same picture. The Actions
# window shows the line break as a mark (shot).
. "$(dirname "${BASH_SOURCE[0]}")/../tool_dialogs.sh"
convert-im6.q16 -size 320x120 xc:white -depth 8 "PNG24:$VX_DATA/a.png"
dialog="title=Write Text"
first="Grüße aus Zürich – 2026" second="€"
VK_RETURN=0x0D

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
# steps STEP...: driver steps, one driver run for them all.
steps() {
    printf '%s\n' "$@" >"$VX_OUT/steps.txt"
    vx_drive_script "$VX_OUT/steps.txt" >/dev/null || vx_fail "steps: $*"
}
# W opens the dialog with the focus in its text field; the text typed there.
steps "activate class=Vx" "input-keys 0x57" "wait \"$dialog\""
vx_expect_value "1010 Edit" "focus in the opened dialog" vx_drive focus "$dialog"
steps "input-text \"$first\"" "input-keys $VK_RETURN" "input-text \"$second\""
want=$(printf '%s\r\n%s' "$first" "$second")
vx_expect_value "$want" "typed text" vx_drive get-text "$dialog" 1010
vx_drive press "$dialog" 1 >/dev/null
vx_drive wait-gone "$dialog" || vx_fail "the Write Text dialog stayed after Apply"
vx_expect_copy_differs a.png "Apply"
cp "$VX_OUT/clip.bmp" "$VX_OUT/written.bmp"
convert-im6.q16 "$VX_OUT/written.bmp" "PNG24:$VX_DATA/written.png"
vx_export_history "$VX_DATA/written.vxa"
python3 - "$VX_DATA/written.vxa" "$want" <<'PY' || vx_fail "the recorded text differs"
import struct, sys
data, want = open(sys.argv[1], "rb").read(), sys.argv[2]
units = want.encode("utf-16-le")
# header, type 16, the 104 bytes, then the count and the units
at = 16 + 4 + 104
count = struct.unpack_from("<I", data, at)[0]
got = data[at + 4:at + 4 + 2 * count]
if got != units:
    sys.exit("recorded %r, typed %r" % (got.decode("utf-16-le", "replace"), want))
PY
vx_command "$CMD_ACTIONS_WINDOW"
vx_drive wait "title=Actions" >/dev/null || vx_fail "no Actions window"
vx_drive send "title=Actions,control=1011" 0x186 1 0 >/dev/null # LB_SETCURSEL on Write Text
vx_drive message "title=Actions" 0x111 $(((1 << 16) | 1011)) 0 >/dev/null # LBN_SELCHANGE
vx_shot_settled "title=Actions" "$VX_OUT/write-text-unicode-actions.png"
vx_command "$CMD_UNDO"
vx_expect_copy a.png "undo of the text"
vx_drop "$VX_DATA/written.vxa"
vx_expect_copy written.png "the recorded action replayed"
