# Fit window to image (F6) on a picture larger than the 1280 x 1024 screen,
# then 1:1 (Ctrl+F): the window ends inside the screen, caption buttons and
# scroll bars in view, and shows the picture's top-left corner at 1:1 with
# both scroll bars. A window placed near the screen's right edge is moved in.
# Shots stay in out/.
convert-im6.q16 -size 3000x2000 gradient:white-blue -depth 8 "PNG24:$VX_DATA/big.png"
screen=$(xdpyinfo | awk '/dimensions:/ { print $2 }')
screen_w=${screen%x*}
screen_h=${screen#*x}

# inside WHAT: the main window lies on the screen and its client area is
# smaller than the picture (the scroll bars show the rest).
inside() {
    local x y w h cw ch
    import-im6.q16 -window root "$VX_OUT/screen-$2.png"
    read -r x y w h _ _ cw ch <<<"$(vx_drive rect class=Vx)"
    ((x >= 0 && y >= 0 && x + w <= screen_w && y + h <= screen_h)) ||
        vx_fail "$1: the window ($x $y $w $h) is not inside the ${screen_w}x$screen_h screen"
    ((cw < 3000 && ch < 2000)) || vx_fail "$1: client area $cw x $ch"
}

vx_viewer_start "$(vx_dos_path "$VX_DATA/big.png")"
vx_wait_title 'big.png *' >/dev/null
vx_drive activate class=Vx >/dev/null || vx_fail "cannot bring the main window up"
vx_drive input-keys 0x75 >/dev/null # F6: fit window to image
vx_wait_title 'big.png [1:*' >/dev/null
vx_drive input-keys 0x11+0x46 >/dev/null # Ctrl+F: 1:1, the window fitted to it
vx_wait_title 'big.png [1:1] *' >/dev/null
inside "1:1 at the top left" top-left

vx_drive move class=Vx 900 700 400 300 >/dev/null
vx_drive input-keys 0x11+0x46 >/dev/null
vx_wait_title 'big.png [1:1] *' >/dev/null
# The title may have said 1:1 before; the window grows when it is fitted.
fitted() {
    read -r _ _ w _ <<<"$(vx_drive rect class=Vx)"
    ((w > 400))
}
vx_until fitted || vx_fail "the window was not fitted to the picture (width $w)"
inside "1:1 from near the bottom right" bottom-right
vx_viewer_close
