# A file a second instance hands over while a dialog is up waits until the
# dialog has closed: the Save dialog opened for an edited picture writes that
# picture, not the one handed over; the Open dialog and a tool dialog keep
# the shown picture until they close, and the handed-over file opens then,
# with no refusal box.
convert-im6.q16 -size 60x40 -seed 5 plasma: -depth 8 "PNG24:$VX_DATA/a.png"
convert-im6.q16 "$VX_DATA/a.png" -flop "PNG24:$VX_DATA/a-mirrored.png"
convert-im6.q16 -size 50x30 xc:teal -depth 8 "PNG24:$VX_DATA/b.png"
convert-im6.q16 -size 30x50 xc:orange -depth 8 "PNG24:$VX_DATA/c.png"
convert-im6.q16 -size 40x40 xc:navy -depth 8 "PNG24:$VX_DATA/d.png"
PNG=2 # the save list's rows: BMP, PCX, PNG, ...

# hand_over FILE: a second instance hands FILE over and ends.
hand_over() {
    local status=0
    vx_viewer_run "$(vx_dos_path "$VX_DATA/$1")" || status=$?
    vx_expect_eq "$status" 0 "exit status of the instance handing over $1"
}

# kept_under DIALOG SHOWN: the dialog is still up, the title still names the
# shown file, and no box came.
kept_under() {
    sleep 1 # absence: the handed-over file does not open under the dialog
    vx_expect_eq "$(vx_drive count "$1")" 1 "dialogs '$1' after the hand-over"
    vx_title_is class=Vx "$2 *" || vx_fail "the file opened under '$1': $(vx_drive title class=Vx)"
    vx_expect_eq "$(vx_drive count 'title~=Vx *')" 0 "boxes over the dialog '$1'"
}

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_command "$CMD_MIRROR_LEFT_RIGHT"
vx_expect_copy a-mirrored.png "the mirrored picture"

vx_open_save_dialog $PNG
vx_drive set-text "$VX_SAVE_DIALOG" 1148 "$(vx_dos_path "$VX_DATA/saved.png")" >/dev/null
hand_over b.png
kept_under "title=Save image file" a.png
vx_drive press "$VX_SAVE_DIALOG" 1 >/dev/null
vx_wait_file "$VX_DATA/saved.png"
vx_until vx_check_same "$VX_DATA/saved.png" "$VX_DATA/a-mirrored.png" ||
    vx_fail "the file saved from the dialog: $VX_WHY"
vx_answer 6 "question before the handed-over file replaces the edit"
vx_wait_title 'b.png *' >/dev/null
vx_expect_copy b.png "the file handed over during the Save dialog"

vx_command "$CMD_OPEN_IMAGE"
open=$(vx_drive wait "title=Open image file") || vx_fail "no Open dialog"
hand_over c.png
kept_under "title=Open image file" b.png
vx_cancel_dialog "$open" "Open dialog"
vx_wait_title 'c.png *' >/dev/null

vx_command "$CMD_GAUSS_FILTER"
gauss=$(vx_drive wait "title=Gauss Filter") || vx_fail "no Gauss Filter dialog"
hand_over d.png
kept_under "title=Gauss Filter" c.png
vx_cancel_dialog "$gauss" "Gauss Filter dialog"
vx_wait_title 'd.png *' >/dev/null
vx_expect_copy d.png "the file handed over during the Gauss Filter dialog"
vx_viewer_close
