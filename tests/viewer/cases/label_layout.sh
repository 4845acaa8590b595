# The names and values that tool dialogs paint in a row stay apart: between
# two labels of a row a clear gap of at least 8 pixels (within a label, the
# value follows its name by less), so that the row shows as many such gaps as
# it has labels less one. Tonemapping with exposure 1.50 and the labels of
# the second row redrawn one after the other; Color Filter; Affine
# Projection. Tonemapping's labels drawn one by one equal a full paint of
# them. Shots of each.
. "$(dirname "${BASH_SOURCE[0]}")/../tool_dialogs.sh"
convert-im6.q16 -size 300x200 -seed 7 plasma: -depth 8 "PNG24:$VX_DATA/a.png"

expect_labels() {  # SHOT X0 X1 Y COUNT WHAT
    local gaps wide=0 g
    gaps=$(vx_ink_gaps "$1" "$2" "$3" "$4" $(($4 + 15)))
    for g in ${gaps%|*}; do ((g >= 8)) && wide=$((wide + 1)); done
    [ "$wide" = $(($5 - 1)) ] ||
        vx_fail "$6: $wide wide gaps in the row, want $(($5 - 1)) (gaps: $gaps)"
}

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null

dialog=$(vx_tool_open "$CMD_TONEMAPPING" Tonemapping)
vx_slider_keys "$dialog" 1010 0x21 0x21 0x21 0x21 0x21 # exposure 1.50
vx_slider_keys "$dialog" 1015 0x22 0x22                # white point 6300
vx_slider_keys "$dialog" 1014 0x21                     # hue 10
vx_slider_keys "$dialog" 1013 0x22                     # chroma 90
sleep 0.5
vx_shot "$dialog" "$VX_OUT/labels-tonemapping.png"
expect_labels "$VX_OUT/labels-tonemapping.png" 0 268 7 3 "Tonemapping, first row"
expect_labels "$VX_OUT/labels-tonemapping.png" 0 268 197 3 "Tonemapping, second row"
# A label drawn on its own draws what a full paint draws: the style there
# and back repaints the whole dialog.
vx_command "$CMD_STYLE_LIGHT"
vx_command "$CMD_STYLE_DARK"
sleep 0.5
vx_shot "$dialog" "$VX_OUT/labels-tonemapping-repainted.png"
for y in 4 194; do
    convert-im6.q16 "$VX_OUT/labels-tonemapping.png" -crop "268x20+0+$y" +repage "$VX_OUT/row-a.png"
    convert-im6.q16 "$VX_OUT/labels-tonemapping-repainted.png" -crop "268x20+0+$y" +repage \
        "$VX_OUT/row-b.png"
    vx_check_same "$VX_OUT/row-a.png" "$VX_OUT/row-b.png" ||
        vx_fail "Tonemapping labels at y $y differ from a full paint: $VX_WHY"
done
vx_tool_close "$dialog" 2 "Tonemapping dialog"

dialog=$(vx_tool_open "$CMD_COLOR_FILTER" "Color Filter")
vx_slider_keys "$dialog" 1011 0x21 0x21 # light strength 20
sleep 0.5
vx_shot "$dialog" "$VX_OUT/labels-color-filter.png"
expect_labels "$VX_OUT/labels-color-filter.png" 0 268 30 4 "Color Filter"
vx_tool_close "$dialog" 2 "Color Filter dialog"

# Affine Projection: each value under its name; the line of names and the
# line of values each show their three labels apart.
dialog=$(vx_tool_open "$CMD_AFFINE" "Affine Projection")
vx_slider_keys "$dialog" 1010 0x21 # 1.0 degrees
sleep 0.5
vx_shot "$dialog" "$VX_OUT/labels-affine.png"
expect_labels "$VX_OUT/labels-affine.png" 0 268 2 3 "Affine Projection, names"
expect_labels "$VX_OUT/labels-affine.png" 0 268 17 3 "Affine Projection, values"
vx_tool_close "$dialog" 2 "Affine Projection dialog"

# Write Text: the anchor's longest names show whole in their label, three
# clear pixels or more left at its end (a cut name ends at the edge).
vx_command "$CMD_WRITE_TEXT"
dialog="title=Write Text"
vx_drive wait "$dialog" >/dev/null || vx_fail "no Write Text dialog"
read -r _ _ _ _ cx cy _ <<<"$(vx_drive rect "$dialog")"
read -r lx ly _ <<<"$(vx_drive rect "$dialog,control=1011")"
read -r _ _ lw _ <<<"$(vx_drive rect "$dialog,control=1011")"
for anchor in 1034 1037; do # middle-center, bottom-center
    vx_drive message "$dialog" 0x111 $((0x17040000 | anchor)) 0 >/dev/null
    sleep 0.3
    vx_shot "$dialog" "$VX_OUT/labels-write-text.png"
    ends=$(vx_ink_gaps "$VX_OUT/labels-write-text.png" $((lx - cx)) $((lx - cx + lw)) \
        $((ly - cy)) $((ly - cy + 15)))
    ends=${ends#*| }
    ((${ends#* } >= 3)) ||
        vx_fail "anchor label $(vx_drive get-text "$dialog" 1011) cut (clear at its ends: $ends)"
done
vx_cancel_dialog "$dialog" "Write Text dialog"
