# The main window's context menu, opened by a right click on the main
# window while the List was active, comes up above the Info window lying
# over the main window, and Info above the main window's red picture; so
# they stay once the main window's watch over its tool windows has ended:
# Info's part beside the menu shows no red, and the menu's pixels are the
# same with Info moved away. Shots stay in out/.
convert-im6.q16 -size 600x400 xc:red "$VX_DATA/a.png"
info="class=VxTool,title=Info"
# The watch's starts and ends reach the viewer's log.
VX_EXTRA_DEBUG=+debugstr

# watch_ended: as many ends of the main window's watch as starts in the log.
watch_ended() {
    local started ended
    started=$(vx_trace_count 'owned windows watch started')
    ended=$(vx_trace_count 'owned windows watch ended')
    ((started == ended))
}

# no_red FILE: no pure red pixel in the photograph.
no_red() {
    local n
    n=$(convert-im6.q16 "$1" -fill black +opaque '#FF0000' -fill white -opaque '#FF0000' \
        -format '%[fx:int(mean*w*h+0.5)]' info:)
    [ "$n" = 0 ] && return 0
    VX_WHY="$(basename "$1"): $n pixels of the main window's picture"
    return 1
}

# painted FILE: the menu's glyph strip and item field in the dark style.
painted() {
    vx_check_pixel "$1" 8 14 "88 88 88" && vx_check_pixel "$1" 21 30 "64 64 64"
}

# info_beside_menu: Info's right part, which the menu leaves free, shows no
# red.
info_beside_menu() {
    import-im6.q16 -window root -crop "$((ix + iw - (mx + mw)))x${ih}+$((mx + mw))+$iy" +repage \
        "$VX_OUT/info-beside-menu.png"
    no_red "$VX_OUT/info-beside-menu.png"
}

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_drive move class=Vx 0 0 900 700 >/dev/null || vx_fail "cannot size the main window"
vx_command "$CMD_INFO_WINDOW"
vx_drive wait "$info" >/dev/null || vx_fail "no Info window"
vx_drive move "$info" 250 150 358 380 >/dev/null || vx_fail "cannot move the Info window"
vx_command "$CMD_LIST_WINDOW"
list=$(vx_drive wait class=VxDcTl) || vx_fail "no List window"
vx_drive move "$list" 900 0 315 600 >/dev/null || vx_fail "cannot move the List"
vx_drive activate "$list" >/dev/null || vx_fail "cannot bring the List up"
vx_until watch_ended || vx_fail "the main window's watch did not end"
vx_expect_screen "$info" "$VX_OUT/info-before.png" no_red

# Right of the click the menu reaches under Info's left part.
vx_drive right-click class=Vx 200 200 >/dev/null || vx_fail "cannot right-click the main window"
menu=$(vx_drive wait 'class=#32768') || vx_fail "a right click opened no context menu"
read -r mx _ mw _ <<<"$(vx_drive rect "$menu")"
((mx < 250 && mx + mw > 270)) || vx_fail "the menu ($mx, width $mw) does not reach under Info"
vx_until watch_ended || vx_fail "the main window's watch did not end"
vx_expect_screen "$menu" "$VX_OUT/menu-info-near.png" painted
import-im6.q16 -window root "$VX_OUT/screen-menu.png"
read -r ix iy iw ih _ <<<"$(vx_drive rect "$info")"
vx_until info_beside_menu || vx_fail "with the menu up: $VX_WHY"
vx_drive move "$info" 900 620 358 380 >/dev/null || vx_fail "cannot move the Info window away"
vx_expect_screen "$menu" "$VX_OUT/menu-info-away.png" vx_check_same "$VX_OUT/menu-info-near.png"
vx_close_menus "context menu"
vx_viewer_close
