# The Expand dialog's target size fits beside the Background button while it
# can; a size of five digits a side (35000 on every side of a 1600 x 1200
# picture) takes its own line below "Target image:" and shows whole, clear of
# the button; a small size goes back beside the name.
convert-im6.q16 -size 1600x1200 xc:gray -depth 8 "PNG24:$VX_DATA/a.png"
dialog="title=Expand"
client_box() {  # SEL: "X Y W H" of a control in the dialog's client area
    local cx cy x y w h
    read -r _ _ _ _ cx cy _ _ <<<"$(vx_drive rect "$dialog")"
    read -r x y w h _ <<<"$(vx_drive rect "$1")"
    echo "$((x - cx)) $((y - cy)) $w $h"
}
# The size shows whole: clear pixels are left at the label's right end.
size_shows_whole() {  # SHOT
    local x y w h clear
    read -r x y w h <<<"$label_box"
    clear=$(vx_ink_gaps "$1" "$x" "$((x + w))" "$y" "$((y + h))")
    clear=${clear##* }
    [ "${clear:-0}" -ge 2 ] || { VX_WHY="the size runs to the label's end ($clear)"; return 1; }
}

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_drive activate class=Vx >/dev/null
vx_drive input-keys 0x45 >/dev/null || vx_fail "cannot press E"
vx_drive wait "$dialog" >/dev/null || vx_fail "no Expand dialog"
read -r button_x button_y _ _ <<<"$(client_box "$dialog,control=1029")"
vx_type_field "$dialog" 1020 35000
vx_expect_eq "$(vx_drive get-text "$dialog" 1030)" "71600 x 71200 pixel" "size label"
label_box=$(client_box "$dialog,control=1030")
read -r x y w _ <<<"$label_box"
[ $((x + w)) -le "$button_x" ] || vx_fail "the size label ($label_box) runs under the button at $button_x"
vx_expect_screen "$dialog" "$VX_OUT/expand-five-digits.png" size_shows_whole
[ "$y" -gt "$button_y" ] || vx_fail "the long size is not below the name: $label_box"

vx_type_field "$dialog" 1020 10
vx_expect_eq "$(vx_drive get-text "$dialog" 1030)" "1620 x 1220 pixel" "size label"
read -r _ y _ _ <<<"$(client_box "$dialog,control=1030")"
vx_expect_eq "$y" 169 "row of a short size"
vx_cancel_dialog "$dialog" "Expand dialog"
