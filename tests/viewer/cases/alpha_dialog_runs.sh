# The "Add Alpha channel" tool dialog on an indexed GIF (which gets alpha)
# and on a large image whose apply a Cancel right behind it finds working:
# the Cancel is ignored, the apply completes, is recorded and closes the
# dialog. The results equal iltool's add, read through Copy as in
# alpha_dialog.sh.
[ -x "$VX_ILTOOL" ] || vx_skip "no iltool"
convert-im6.q16 -size 50x30 -seed 7 plasma: -colors 16 "$VX_DATA/c.gif"
convert-im6.q16 -size 1600x1200 -seed 2 plasma: -depth 8 "PNG24:$VX_DATA/big.png"

reference() {  # IN OUT STEP...
    local in=$1 out=$2
    shift 2
    "$VX_ILTOOL" alpha "$VX_DATA/$in" "$VX_DATA/$out.tmp.png" "$@" blend 2>/dev/null ||
        vx_fail "iltool alpha $*"
    convert-im6.q16 "$VX_DATA/$out.tmp.png" "PNG24:$VX_DATA/$out"
}
reference c.gif gif-add.png add 0.5 3 1
reference big.png big-add.png add 0.8 100 2
convert-im6.q16 "$VX_DATA/c.gif" "PNG24:$VX_DATA/c.png"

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

vx_viewer_start "$(vx_dos_path "$VX_DATA/c.gif")"
vx_wait_title 'c.gif *' >/dev/null
vx_command "$CMD_USE_BACKGROUND" # "Use background" off: the 50 % grey of the preferences

# An indexed GIF gets alpha (the command reaches the dialog without the menu,
# which greys the alpha items for indexed images).
open_dialog
settings 50 3 1
press 1
vx_drive wait-gone "$DIALOG" >/dev/null || vx_fail "the dialog stays after Apply on the GIF"
vx_expect_copy gif-add.png "alpha on the GIF"
vx_command "$CMD_UNDO"
vx_expect_copy c.png "undo on the GIF"

# Cancel right behind Apply arrives while the apply works: it is ignored,
# the apply completes, is recorded and closes the dialog.
vx_drop "$VX_DATA/big.png"
vx_answer 6 "question before the edits are discarded"
vx_wait_title 'big.png *' >/dev/null
open_dialog
settings 80 100 2
vx_drive post-rounds "$VX_TOOL" 1 0 1 2 >/dev/null
vx_drive wait-gone "$DIALOG" >/dev/null || vx_fail "the dialog stays after Apply and Cancel"
vx_expect_copy big-add.png "apply with a Cancel behind it"
vx_command "$CMD_UNDO"
vx_expect_copy big.png "undo of the big apply"
