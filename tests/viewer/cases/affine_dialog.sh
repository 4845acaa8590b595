# The Affine Projection dialog on a 200 x 100 picture: neutral settings keep
# Apply disabled; three rotation steps (3 degrees, the canvas adapted) enable
# it, the size and angle labels follow, and Apply equals the native replay of
# the Affine Projection action; on an indexed picture the disabled
# oversampling field keeps a stored action's value and the apply records it.
# Screenshots in both styles.
. "$(dirname "${BASH_SOURCE[0]}")/../tool_dialogs.sh"
convert-im6.q16 -size 200x100 -seed 13 plasma: -depth 8 "PNG24:$VX_DATA/a.png"

expect_enabled() {  # SEL WANT WHAT
    vx_expect_value "$2" "$3: enabled" vx_drive enabled "$1"
}

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title "a.png *" >/dev/null
dialog=$(vx_tool_open "$CMD_AFFINE" "Affine Projection")
expect_enabled "$dialog,control=1" 0 "Apply at neutral settings"
vx_slider_keys "$dialog" 1010 0x21 0x21 0x21
expect_enabled "$dialog,control=1" 1 "Apply after turning"
# 3 degrees: |sin| x 100 + |cos| x 200 = 204.95 and |sin| x 200 + |cos| x 100
# = 110.33, rounded half up.
vx_expect_value "205 x 110 pixel" "size label" vx_drive get-text "$dialog" 1018
vx_expect_eq "$(vx_drive get-text "$dialog" 1015)" "3.0°" "angle label"
vx_styles_shots "$dialog" affine

# Angle 30 x 0.1 degrees, scales 1, no shift, the default background (opaque
# black, no index), oversampling 1, canvas adapted.
vx_action_list "$VX_DATA/affine.vxa" 17 5d4fiBB2x "$(python3 -c 'print(repr(30 * 0.1))')" \
    1.0 1.0 0.0 0.0 0.0 0.0 0.0 1.0 -1 1 1
"$VX_REPLAY" apply "$VX_DATA/a.png" "$VX_DATA/affine.vxa" "$VX_DATA/turned.bmp" ||
    vx_fail "vxreplay apply failed"
vx_tool_close "$dialog" 1 "Affine Projection dialog"
vx_expect_copy turned.bmp "applied affine projection"

# An indexed picture: the oversampling field is disabled but keeps a stored
# action's value (3), and the apply records it.
convert-im6.q16 "$VX_DATA/a.png" -colors 16 "PNG8:$VX_DATA/p.png"
dialog=$(vx_tool_open "$CMD_AFFINE" "Affine Projection")
vx_set_field "$dialog" 1028 3
vx_slider_keys "$dialog" 1010 0x21
vx_drive post "$dialog" "$CMD_TOOL_SAVE_ACTION" >/dev/null
named=$(vx_drive wait "title=Save action") || vx_fail "no Save action dialog"
vx_drive set-text "$named" 1112 "oversampled" >/dev/null
vx_drive press "$named" 1 >/dev/null
vx_drive wait-gone "$named" >/dev/null || vx_fail "the Save action dialog stays"
vx_tool_close "$dialog" 2 "Affine Projection dialog"
vx_drop "$VX_DATA/p.png"
vx_answer 6 "question before the edits are discarded"
vx_wait_title "p.png *" >/dev/null
dialog=$(vx_tool_open "$CMD_AFFINE" "Affine Projection")
vx_drive post "$dialog" "$CMD_TOOL_OPEN_ACTION" >/dev/null
named=$(vx_drive wait "title=Open action") || vx_fail "no Open action dialog"
vx_drive press "$named" 1 >/dev/null
vx_drive wait-gone "$named" >/dev/null || vx_fail "the Open action dialog stays"
vx_expect_eq "$(vx_field "$dialog" 1028) $(vx_drive enabled "$dialog,control=1028")" "3 0" \
    "oversampling field of an indexed picture after Open action"
vx_tool_close "$dialog" 1 "Affine Projection dialog"
vx_export_history "$VX_OUT/recorded.vxa"
# The list's one action: its type after 16 header bytes, then the block,
# whose byte 60 is the oversampling.
vx_expect_eq "$(python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); print(d[20 + 60])' \
    "$VX_OUT/recorded.vxa")" 3 "recorded oversampling on an indexed picture"
vx_close_changed
