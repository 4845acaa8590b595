# A metafile picture sits on the window's background like any other image,
# and the surround stays that colour after the next file fails to load.
cp "$here/../wine/make_boxes_emf.py" "$VX_DATA/" 2>/dev/null ||
    vx_skip "no EMF maker"
python3 "$VX_DATA/make_boxes_emf.py" "$VX_DATA/pic.emf" || vx_fail "cannot make pic.emf"
printf 'not a picture\n' >"$VX_DATA/broken.png"
grey="188 188 188" # the window's background colour, grey 0.5 in linear light

vx_viewer_start "$(vx_dos_path "$VX_DATA/pic.emf")"
vx_wait_title 'pic.emf *' >/dev/null
vx_shot_settled class=Vx "$VX_OUT/metafile-fitted.png"
vx_command "$CMD_ZOOM_OUT"
vx_expect_change class=Vx "$VX_OUT/metafile-surround.png" "$VX_OUT/metafile-fitted.png" \
    vx_check_pixel 2 2 "$grey" 2

vx_mark
vx_drop "$VX_DATA/broken.png"
vx_expect_box Error ""
vx_expect_screen class=Vx "$VX_OUT/metafile-after-failed-load.png" vx_check_pixel 2 2 "$grey" 2
