# The Actions window's description of a favourite keeps each value apart
# from its name, however wide the font draws the name: Write Text ("Align
# lines:", "Orientation:"), 3D Projection ("Oversample:", "Border color" with
# its swatch) and Expand ("Border color"). On each line checked, one gap of
# 4 pixels or more (a space) for each space in the name and one between the
# name and what follows it. Shots of each.
. "$(dirname "${BASH_SOURCE[0]}")/../tool_dialogs.sh"
convert-im6.q16 -size 60x40 -seed 5 plasma: -depth 8 "PNG24:$VX_DATA/a.png"
"$VX_REPLAY" action "$VX_DATA/text.vxa" text Vx || vx_fail "vxreplay text action failed"
"$VX_REPLAY" action "$VX_DATA/project.vxa" project 60 40 0 2 0 ||
    vx_fail "vxreplay projection action failed"
"$VX_REPLAY" action "$VX_DATA/expand.vxa" expand 1 2 3 4 || vx_fail "vxreplay expand action failed"
settings=$(vx_settings_dir)
mkdir -p "$settings"
# The three one-action lists as the favourites: one header, their actions.
python3 - "$settings/fa.up" "$VX_DATA"/{text,project,expand}.vxa <<'PY'
import struct, sys
actions = [open(p, "rb").read()[16:] for p in sys.argv[2:]]
open(sys.argv[1], "wb").write(b"VxAL" + struct.pack("<3I", 257, len(actions), 0) + b"".join(actions))
PY

# The favourites' description: at x 136, its lines from y 203, 15 apart.
apart() {  # SHOT "LINE SPACES WHAT"...: each line keeps its value apart
    local spec line spaces what y gaps wide g
    VX_WHY=""
    for spec in "${@:2}"; do
        read -r line spaces what <<<"$spec"
        y=$((203 + 15 * line))
        gaps=$(vx_ink_gaps "$1" 136 352 $((y + 2)) $((y + 13))) # no descender from above
        wide=0
        for g in ${gaps%|*}; do ((g >= 4)) && wide=$((wide + 1)); done
        ((wide == spaces + 1)) || VX_WHY+="$what: the value runs into its name (gaps: $gaps); "
    done
    [ -z "$VX_WHY" ]
}
# show INDEX NAME "LINE SPACES WHAT"...: the favourite selected, photographed
# once its description has replaced the last one on the screen.
shown="$VX_OUT/describe-none.png"
show() {
    vx_drive message "title=Actions,control=1021" 0x186 "$1" >/dev/null # LB_SETCURSEL
    vx_drive post "title=Actions" $((1021 + (1 << 16))) >/dev/null     # LBN_SELCHANGE
    vx_expect_change "title=Actions" "$VX_OUT/describe-$2.png" "$shown" apart "${@:3}"
    shown="$VX_OUT/describe-$2.png"
}

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_command "$CMD_ACTIONS_WINDOW"
vx_drive wait "title=Actions" >/dev/null || vx_fail "no Actions window"
vx_shot "title=Actions" "$shown"
show 0 text "2 1 Align lines" "3 0 Orientation"
show 1 projection "2 0 Oversample" "3 1 Border color"
show 2 expand "4 1 Border color"
vx_viewer_close
