# The "Add Alpha channel" tool dialog: Preview shows the masked image in the
# main window and Original brings the unedited pixels back exactly; Apply
# gives the library's own add (iltool's), recorded for undo and redo; a
# second tool dialog is refused with the busy guard's text; Escape closes;
# settings stored as a named action come back through "Open action"
# (alpha_dialog_runs.sh: the GIF and the Cancel during an apply). The shown
# image is read through Copy: "Use alpha" composites it onto the 50 % grey
# background of the preferences ("Use background" off), which iltool's
# "blend" does for the references.
[ -x "$VX_ILTOOL" ] || vx_skip "no iltool"
convert-im6.q16 -size 60x40 -seed 5 plasma: -depth 8 "PNG24:$VX_DATA/a.png"

reference() {  # IN OUT STEP...
    local in=$1 out=$2
    shift 2
    "$VX_ILTOOL" alpha "$VX_DATA/$in" "$VX_DATA/$out.tmp.png" "$@" blend 2>/dev/null ||
        vx_fail "iltool alpha $*"
    convert-im6.q16 "$VX_DATA/$out.tmp.png" "PNG24:$VX_DATA/$out"
}
reference a.png add.png add 0.57 5 2

DIALOG='title=Add Alpha channel'
open_dialog() {
    vx_command "$CMD_ALPHA_ADD"
    VX_TOOL=$(vx_drive wait "$DIALOG") || vx_fail "no Alpha channel dialog"
}
# Typed values reach the dialog through the spin fields' edits; a radio
# button reports its click with the controls' change code.
settings() {  # OPACITY BORDER SHAPE
    vx_drive set-text "$VX_TOOL" 1010/1020 "$1" >/dev/null || vx_fail "no opacity field"
    vx_drive set-text "$VX_TOOL" 1011/1021 "$2" >/dev/null || vx_fail "no border field"
    local radio=$((1019 + $3))
    vx_drive post "$VX_TOOL" $((radio + (0x1704 << 16))) >/dev/null
}
press() {  # ID
    vx_drive press "$VX_TOOL" "$1" >/dev/null || vx_fail "cannot press $1"
}

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
# The files' own background colours (ImageMagick writes white) stay unused.
vx_command "$CMD_USE_BACKGROUND"

open_dialog
vx_expect_screen "$VX_TOOL" "$VX_OUT/alpha-dark.png" vx_check_style dark
settings 57 5 2
vx_expect_eq "$(vx_drive get-text "$VX_TOOL" 1010)" 57 "opacity field"
press 1102
vx_expect_copy add.png "preview"
press 1101
vx_expect_copy a.png "original after the preview"

# "Save action" stores the settings under a name, Reset brings the defaults
# and "Open action" the stored settings back.
vx_drive post "$VX_TOOL" "$CMD_TOOL_SAVE_ACTION" >/dev/null
named=$(vx_drive wait "title=Save action") || vx_fail "no Save action dialog"
vx_drive set-text "$named" 1112 "soft oval" >/dev/null
vx_drive press "$named" 1 >/dev/null
vx_drive wait-gone "$named" >/dev/null || vx_fail "the Save action dialog stays"
vx_drive send "$VX_TOOL" 0x111 "$CMD_TOOL_RESET" 0 >/dev/null # taken before the field is read
vx_expect_eq "$(vx_drive get-text "$VX_TOOL" 1010)" 100 "opacity after Reset"
vx_drive post "$VX_TOOL" "$CMD_TOOL_OPEN_ACTION" >/dev/null
named=$(vx_drive wait "title=Open action") || vx_fail "no Open action dialog"
vx_expect_eq "$(vx_drive get-text "$named" 1112)" "soft oval" "the stored action's name"
vx_drive press "$named" 1 >/dev/null
vx_drive wait-gone "$named" >/dev/null || vx_fail "the Open action dialog stays"
vx_expect_eq "$(vx_drive get-text "$VX_TOOL" 1010)" 57 "opacity from the stored action"
vx_expect_eq "$(vx_drive get-text "$VX_TOOL" 1011)" 5 "border from the stored action"

# A second tool dialog is refused; the open one stays.
vx_mark
vx_command "$CMD_ALPHA_ADD"
vx_expect_box Information "Cannot apply actions while dialog" "'Add Alpha channel' is running."
vx_expect_eq "$(vx_drive count "$DIALOG")" 1 "tool dialogs after the refusal"

vx_command "$CMD_STYLE_LIGHT" # the light style
# Under Wine the main window that the closed box activated covers the
# dialog it owns until the dialog is activated again.
vx_drive activate "$VX_TOOL" >/dev/null
vx_expect_screen "$VX_TOOL" "$VX_OUT/alpha-light.png" vx_check_style light
vx_command "$CMD_STYLE_DARK"
press 1
vx_drive wait-gone "$DIALOG" >/dev/null || vx_fail "the dialog stays after Apply"
vx_expect_copy add.png "applied"
vx_command "$CMD_UNDO"
vx_expect_copy a.png "undo of the alpha"
vx_command "$CMD_REDO"
vx_expect_copy add.png "redo of the alpha"

# Escape closes an idle dialog and leaves the image as it was.
open_dialog
vx_drive key "$VX_TOOL" 0x1B >/dev/null
vx_drive wait-gone "$DIALOG" >/dev/null || vx_fail "Escape left the dialog open"
vx_expect_copy add.png "after Escape"
