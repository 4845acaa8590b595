# The About box: the command opens it over the main window, 15 pixels a
# library row plus 220, fading in to full opacity, never above the screen; it lists the support
# libraries with the versions linked; the command again, or a click, closes
# it with a fade.
vx_viewer_start
about=class=VxTool
vx_mark
vx_command "$CMD_ABOUT"
vx_drive wait "$about" >/dev/null || vx_fail "no About box"
read -r _ _ w h _ <<<"$(vx_drive rect "$about")"
vx_expect_eq "${w}x$h" 500x460 "box size (16 library rows)"

# Faded in: the face colour of the dark style inside the frame.
vx_expect_screen "$about" "$VX_OUT/about-dark.png" vx_check_pixel 10 200 "56 56 56" 2
# The rows are drawn in the paint that shows the face colour; the screen
# may show the colour before the paint has drawn them all.
shows_libraries() {
    local texts want missing=""
    texts=$(vx_box_texts | tr '\0' '\n')
    for want in "Vx - Version 1.1.7" "Support Libraries:" "libpng" "$(pkg-config --modversion libpng)" \
        "libtiff" "$(pkg-config --modversion libtiff-4)" "lcms2" "libwebp"; do
        grep -qxF -- "$want" <<<"$texts" || missing+=" '$want'"
    done
    VX_WHY="the box does not show:$missing"
    [ -z "$missing" ]
}
vx_until shows_libraries || vx_fail "$VX_WHY"

vx_command "$CMD_ABOUT"
vx_drive wait-gone "$about" || vx_fail "the command left the box open"

# Over a main window at the top of the screen and lower than the box, the
# box is centred on it only as far as the screen lets it: its top stays on.
vx_drive move class=Vx 100 0 640 300 >/dev/null || vx_fail "cannot move the main window"
vx_command "$CMD_STYLE_LIGHT"
vx_command "$CMD_ABOUT"
vx_drive wait "$about" >/dev/null || vx_fail "no About box over the low window"
read -r _ y _ <<<"$(vx_drive rect "$about")"
((y >= 0)) || vx_fail "the About box opens at y $y, above the screen"
vx_expect_screen "$about" "$VX_OUT/about-light.png" vx_check_pixel 10 200 "212 212 212" 2
vx_drive message "$about" 0x201 0 0x00100010 >/dev/null
vx_drive wait-gone "$about" || vx_fail "a click left the box open"
vx_viewer_close
