# A picture that loaded in part (a cut JPEG, shown with the rows before the
# cut) gets a "Vx Warning" box, not an error: the picture is there. A save
# into a folder that does not exist names the file and the reason.
convert-im6.q16 -size 120x160 -seed 5 plasma: -depth 8 -quality 90 "$VX_DATA/whole.jpg"
head -c $(($(stat -c %s "$VX_DATA/whole.jpg") / 2)) "$VX_DATA/whole.jpg" >"$VX_DATA/cut.jpg"
PNG=2 # the save list's row

vx_viewer_start "$(vx_dos_path "$VX_DATA/cut.jpg")"
# Either box, so that an error box fails the check below rather than a wait
# (the main window's own title starts with "Vx" too).
box=""
either_box() {
    box=$(vx_drive list 'title=Vx Warning' && vx_drive list 'title=Vx Error')
    box=${box%%$'\n'*}
    [ -n "$box" ]
}
vx_until either_box || vx_fail "no box for the cut picture"
vx_expect_eq "$(vx_drive title "$box")" "Vx Warning" "the box for a picture loaded in part"
vx_until vx_text_drawn "Module JPEG: " || vx_fail "the box shows no 'Module JPEG: '"
vx_shot_settled "$box" "$VX_OUT/cut-picture-warning.png"
vx_expect_box Warning "File: $(vx_dos_path "$VX_DATA/cut.jpg")"$'\n\n'"Module JPEG: "
vx_wait_title 'cut.jpg *' >/dev/null
vx_shot class=Vx "$VX_OUT/cut-picture.png"

# Typed on the keyboard into the save dialog's name field, then Enter.
target="$VX_DATA/nowhere/kept.png"
vx_mark
vx_open_save_dialog $PNG
vx_drive keys "$VX_SAVE_DIALOG" "$(vx_dos_path "$target")"$'\n' >/dev/null ||
    vx_fail "cannot type the name"
box=$(vx_drive wait 'title=Vx Error') || vx_fail "no box for the failed save"
vx_until vx_text_drawn "Folder not found." || vx_fail "the box shows no 'Folder not found.'"
vx_shot_settled "$box" "$VX_OUT/save-no-folder.png"
vx_expect_box Error "Error saving the image file"$'\n\n'"File: $(vx_dos_path "$target")"$'\n\n'"Folder not found."
[ ! -e "$VX_DATA/nowhere" ] || vx_fail "the save made the folder"
