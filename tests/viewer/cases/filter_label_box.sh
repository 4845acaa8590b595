# Color Filter: the Shadow "Filter" label with a two-digit value keeps its
# background box inside the controls area; the preview right of it (from
# x 270) shows no strip of the controls' colour at the labels' row.
. "$(dirname "${BASH_SOURCE[0]}")/../tool_dialogs.sh"
convert-im6.q16 -size 200x300 xc:navy -depth 8 "PNG24:$VX_DATA/a.png"
vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title "a.png *" >/dev/null
dialog=$(vx_tool_open "$CMD_COLOR_FILTER" "Color Filter")
shot="$VX_OUT/filter-labels.png"
vx_shot "$dialog" "$VX_OUT/filter-labels-before.png"
vx_slider_keys "$dialog" 1021 0x21 0x21 # shadow strength 20
# The preview's colour just right of the controls, below the labels' row,
# is what the row's height must show there too, once the label shows 20.
preview_clear() {
    local want y why=""
    want=$(vx_pixel "$1" 272 60)
    for y in 32 36 40; do
        vx_check_pixel "$1" 272 "$y" "$want" 4 || why=${why:-"labels' row in the preview: $VX_WHY"}
    done
    VX_WHY=$why
    [ -z "$why" ]
}
vx_expect_change "$dialog" "$shot" "$VX_OUT/filter-labels-before.png" preview_clear
vx_tool_close "$dialog" 2 "Color Filter dialog"
