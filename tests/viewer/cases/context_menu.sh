# The context menu is owner-drawn in the interface style: a glyph strip in
# the Highlight grey down its left side and items on the Field grey, dark by
# default and light after the style command. Check items carry the style's
# square glyph, filled while checked and empty once unchecked.
convert-im6.q16 -size 300x200 xc:khaki -depth 8 "PNG24:$VX_DATA/a.png"
vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null

VK_RIGHT=0x27 VK_DOWN=0x28

# Inside the menu's 3-pixel frame the strip takes x 3..17 and the items
# x 18 on; items are 21 pixels high, separators 2.
check_menu() {  # FILE HIGHLIGHT FIELD
    vx_check_pixel "$1" 8 14 "$2" && vx_check_pixel "$1" 16 30 "$2" &&
        vx_check_pixel "$1" 60 14 "$3" && vx_check_pixel "$1" 21 30 "$3"
}

# "Use alpha", the Image submenu's second item (after "Mode" and a
# separator): its 13 x 13 glyph at (4, 29), a Text ring (half-size 5) around
# a Face ring (half-size 4) around a Text mark (half-size 3) or nothing.
check_glyph() {  # FILE CENTRE
    vx_check_pixel "$1" 5 35 "192 192 192" && vx_check_pixel "$1" 6 35 "56 56 56" &&
        vx_check_pixel "$1" 10 35 "$2" && vx_check_pixel "$1" 3 35 "88 88 88"
}

open_menu() {
    vx_command "$CMD_CONTEXT_MENU"
    vx_drive wait 'class=#32768' || vx_fail "no context menu"
}

# show_menu NAME HIGHLIGHT FIELD
show_menu() {
    local menu
    menu=$(open_menu)
    vx_expect_screen "$menu" "$VX_OUT/menu-$1.png" check_menu "$2" "$3"
    vx_close_menus "context menu"
}

# image_menu_glyph NAME CENTRE: opens File, moves to Image and opens it.
image_menu_glyph() {
    local menu
    menu=$(open_menu)
    vx_drive key "$menu" $VK_DOWN
    vx_drive key "$menu" $VK_DOWN
    vx_drive key "$menu" $VK_RIGHT
    vx_until vx_other_window 'class=#32768' "$menu" || vx_fail "the Image submenu did not open"
    vx_expect_screen "$VX_OTHER" "$VX_OUT/image-menu-$1.png" check_glyph "$2"
    vx_close_menus "context menu"
}

show_menu dark "88 88 88" "64 64 64"
image_menu_glyph alpha-on "192 192 192"
vx_command "$CMD_USE_ALPHA"
image_menu_glyph alpha-off "88 88 88"

vx_command "$CMD_STYLE_LIGHT"
show_menu light "176 176 176" "200 200 200"
vx_command "$CMD_STYLE_DARK"
show_menu dark-again "88 88 88" "64 64 64"

# Opened from the keyboard, Image's first item "Mode" is highlighted: its
# label stays at the left like every other (5 or 6 pixels clear inside the
# highlight before it). Mode's own first item "Monochrome", its widest,
# leaves room before the item's right end (6 pixels or more clear).
menu_submenu() {  # MENU: the one other popup menu open beside MENU
    vx_until vx_other_window 'class=#32768' "$1" || vx_fail "no submenu beside $1"
    printf '%s\n' "$VX_OTHER"
}
highlight_clear() {  # SHOT: "LEFT RIGHT" clear inside the first item's highlight
    local w gaps
    w=$(identify-im6.q16 -format '%w' "$1")
    gaps=$(vx_ink_gaps "$1" 20 $((w - 5)) 7 20)
    printf '%s\n' "${gaps#*| }"
}
menu=$(open_menu)
vx_drive key "$menu" $VK_DOWN
vx_drive key "$menu" $VK_DOWN
vx_drive key "$menu" $VK_RIGHT
image=$(menu_submenu "$menu")
# Each check also wants ink in the highlight: the menu has painted.
mode_at_left() {
    local left right
    read -r left right <<<"$(highlight_clear "$1")"
    VX_WHY="the highlighted Mode is drawn $left pixels into its highlight"
    ((left <= 8))
}
clear_at_right() {
    local left right
    read -r left right <<<"$(highlight_clear "$1")"
    VX_WHY="Monochrome ends $right pixels before the menu's edge (clear at its start: $left)"
    ((right >= 6 && left + right < $(identify-im6.q16 -format '%w' "$1") - 25))
}
vx_expect_screen "$image" "$VX_OUT/menu-image-mode.png" mode_at_left
vx_drive key "$image" $VK_RIGHT
vx_until vx_other_window 'class=#32768' "$menu" "$image" || vx_fail "the Mode submenu did not open"
mode=$VX_OTHER
vx_expect_screen "$mode" "$VX_OUT/menu-mode.png" clear_at_right
vx_close_menus "context menu"
