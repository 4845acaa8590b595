# The save dialog opens with the keyboard focus in its file-name field, the
# name selected: a name typed on the keyboard, then Enter, saves under that
# name (in a typed folder too) and nowhere else, as in the open dialog.
convert-im6.q16 -size 60x40 -seed 7 plasma: -depth 8 "PNG24:$VX_DATA/a.png"
mkdir "$VX_DATA/out"
PNG=2 # the save list's row

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_open_save_dialog $PNG
vx_shot_settled "$VX_SAVE_DIALOG" "$VX_OUT/save-dialog-focus.png"
vx_expect_value "1148 Edit" "focus when the dialog opens" vx_drive focus "$VX_SAVE_DIALOG"
vx_drive keys "$VX_SAVE_DIALOG" "$(vx_dos_path "$VX_DATA/out")\\tone.png"$'\n' >/dev/null ||
    vx_fail "cannot type the name"
vx_wait_file "$VX_DATA/out/tone.png"
vx_check_same "$VX_DATA/out/tone.png" "$VX_DATA/a.png" || vx_fail "typed path: $VX_WHY"

# A bare name goes beside the image.
vx_open_save_dialog $PNG
vx_drive keys "$VX_SAVE_DIALOG" $'holiday\n' >/dev/null || vx_fail "cannot type the name"
vx_wait_file "$VX_DATA/holiday.png"
vx_check_same "$VX_DATA/holiday.png" "$VX_DATA/a.png" || vx_fail "typed name: $VX_WHY"
vx_expect_eq "$(cd "$VX_DATA" && find . -type f | sort | tr '\n' ' ')" \
    "./a.png ./holiday.png ./out/tone.png " "files written"
