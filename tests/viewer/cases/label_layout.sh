# The names and values that tool dialogs paint in a row stay apart: between
# two labels of a row a clear gap of at least 8 pixels (within a label, the
# value follows its name by less), so that the row shows as many such gaps as
# it has labels less one. Tonemapping with exposure 1.50 and the labels of
# the second row redrawn one after the other; Color Filter; Affine
# Projection. Tonemapping's labels drawn one by one equal a full paint of
# them. Shots of each, taken once the labels show the new values.
. "$(dirname "${BASH_SOURCE[0]}")/../tool_dialogs.sh"
# The viewer lives as long as the case may take (ten minutes, for a loaded
# machine), not the five of the others.
VX_VIEWER_LIFETIME=630
convert-im6.q16 -size 300x200 -seed 7 plasma: -depth 8 "PNG24:$VX_DATA/a.png"

labels_apart() {  # SHOT X0 X1 Y COUNT WHAT [X0 X1 Y COUNT WHAT]...
    local gaps wide g shot=$1 why=""
    shift
    local rows=("$@") i
    for ((i = 0; i + 5 <= ${#rows[@]}; i += 5)); do
        wide=0
        gaps=$(vx_ink_gaps "$shot" "${rows[i]}" "${rows[i + 1]}" "${rows[i + 2]}" $((rows[i + 2] + 15)))
        for g in ${gaps%|*}; do ((g >= 8)) && wide=$((wide + 1)); done
        [ -n "$why" ] || [ "$wide" = $((rows[i + 3] - 1)) ] ||
            why="${rows[i + 4]}: $wide wide gaps in the row, want $((rows[i + 3] - 1)) (gaps: $gaps)"
    done
    VX_WHY=$why
    [ -z "$why" ]
}
# settled_apart SHOT ARGS...: the shot is the same as the one before it
# (the four labels have all been drawn) and labels_apart SHOT ARGS... holds.
last_shot=""
settled_apart() {
    local now
    now=$(identify-im6.q16 -format '%#' "$1")
    if [ "$now" != "$last_shot" ]; then
        last_shot=$now
        VX_WHY="$(basename "$1"): still being painted"
        return 1
    fi
    labels_apart "$@"
}
# rows_as_painted SHOT [differ]: Tonemapping's label rows as in the first
# shot; with "differ", both rows unlike it (repainted in another style).
rows_as_painted() {
    local y why=""
    for y in 4 194; do
        convert-im6.q16 "$VX_OUT/labels-tonemapping.png" -crop "268x20+0+$y" +repage "$VX_OUT/row-a.png"
        convert-im6.q16 "$1" -crop "268x20+0+$y" +repage "$VX_OUT/row-b.png"
        if [ "${2:-}" = differ ]; then
            ! vx_check_same "$VX_OUT/row-a.png" "$VX_OUT/row-b.png" ||
                why=${why:-"Tonemapping labels at y $y not repainted in the light style"}
        else
            vx_check_same "$VX_OUT/row-a.png" "$VX_OUT/row-b.png" ||
                why=${why:-"Tonemapping labels at y $y differ from a full paint: $VX_WHY"}
        fi
    done
    VX_WHY=$why
    [ -z "$why" ]
}

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null

dialog=$(vx_tool_open "$CMD_TONEMAPPING" Tonemapping)
vx_shot "$dialog" "$VX_OUT/labels-tonemapping-before.png"
vx_slider_keys "$dialog" 1010 0x21 0x21 0x21 0x21 0x21 # exposure 1.50
vx_slider_keys "$dialog" 1015 0x22 0x22                # white point 6300
vx_slider_keys "$dialog" 1014 0x21                     # hue 10
vx_slider_keys "$dialog" 1013 0x22                     # chroma 90
vx_expect_change "$dialog" "$VX_OUT/labels-tonemapping.png" "$VX_OUT/labels-tonemapping-before.png" \
    settled_apart 0 268 7 3 "Tonemapping, first row" 0 268 197 3 "Tonemapping, second row"
# A label drawn on its own draws what a full paint draws: the style there
# and back repaints the whole dialog. The labels are seen light before the
# dark style is asked for, so that the dark shot comes from a full paint.
vx_command "$CMD_STYLE_LIGHT"
vx_expect_screen "$dialog" "$VX_OUT/labels-tonemapping-light.png" rows_as_painted differ
vx_command "$CMD_STYLE_DARK"
vx_expect_screen "$dialog" "$VX_OUT/labels-tonemapping-repainted.png" rows_as_painted
vx_tool_close "$dialog" 2 "Tonemapping dialog"

dialog=$(vx_tool_open "$CMD_COLOR_FILTER" "Color Filter")
vx_shot "$dialog" "$VX_OUT/labels-color-filter-before.png"
vx_slider_keys "$dialog" 1011 0x21 0x21 # light strength 20
vx_expect_change "$dialog" "$VX_OUT/labels-color-filter.png" "$VX_OUT/labels-color-filter-before.png" \
    labels_apart 0 268 30 4 "Color Filter"
vx_tool_close "$dialog" 2 "Color Filter dialog"

# Affine Projection: each value under its name; the line of names and the
# line of values each show their three labels apart.
dialog=$(vx_tool_open "$CMD_AFFINE" "Affine Projection")
vx_shot "$dialog" "$VX_OUT/labels-affine-before.png"
vx_slider_keys "$dialog" 1010 0x21 # 1.0 degrees
vx_expect_change "$dialog" "$VX_OUT/labels-affine.png" "$VX_OUT/labels-affine-before.png" \
    labels_apart 0 268 2 3 "Affine Projection, names" 0 268 17 3 "Affine Projection, values"
vx_tool_close "$dialog" 2 "Affine Projection dialog"

# Write Text: the anchor's longest names show whole in their label, three
# clear pixels or more left at its end (a cut name ends at the edge).
vx_command "$CMD_WRITE_TEXT"
dialog="title=Write Text"
vx_drive wait "$dialog" >/dev/null || vx_fail "no Write Text dialog"
read -r _ _ _ _ cx cy _ <<<"$(vx_drive rect "$dialog")"
read -r lx ly _ <<<"$(vx_drive rect "$dialog,control=1011")"
read -r _ _ lw _ <<<"$(vx_drive rect "$dialog,control=1011")"
# name_whole SHOT: the anchor label shows ink, and clear pixels at its end.
name_whole() {
    local ends
    ends=$(vx_ink_gaps "$1" $((lx - cx)) $((lx - cx + lw)) $((ly - cy)) $((ly - cy + 15)))
    ends=${ends#*| }
    VX_WHY="anchor label $(vx_drive get-text "$dialog" 1011) cut (clear at its ends: $ends)"
    ((${ends% *} < lw && ${ends#* } >= 3))
}
for anchor in 1034 1037; do # middle-center, bottom-center
    vx_shot "$dialog" "$VX_OUT/labels-write-text-before.png"
    vx_drive message "$dialog" 0x111 $((0x17040000 | anchor)) 0 >/dev/null
    vx_expect_change "$dialog" "$VX_OUT/labels-write-text.png" "$VX_OUT/labels-write-text-before.png" \
        name_whole
done
vx_cancel_dialog "$dialog" "Write Text dialog"
