# A Crop favourite recorded on a larger picture (left 50, right 200, top 300,
# bottom 20), opened from the Actions window on a 100 x 50 picture: the
# margins give way a pixel at a time in turn, left first, a margin at 0
# skipping its turn, so the dialog shows left 0, right 99, top 49, bottom 0
# and a 1 x 1 result.
. "$(dirname "${BASH_SOURCE[0]}")/../tool_dialogs.sh"
convert-im6.q16 -size 100x50 -seed 3 plasma: -depth 8 "PNG24:$VX_DATA/a.png"
settings=$(vx_settings_dir)
mkdir -p "$settings"
perl -e 'print "VxAL", pack("V3", 257, 1, 4), pack("v4", unpack("C4", "Crop")),
         pack("V l<4", 8, 50, 200, 300, 20)' >"$settings/fa.up"

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_command "$CMD_ACTIONS_WINDOW"
vx_drive wait title=Actions >/dev/null || vx_fail "no Actions window"
vx_drive message "title=Actions,control=1021" 0x186 0 >/dev/null # LB_SETCURSEL
vx_drive post title=Actions "$CMD_FAVORITE_DIALOG" >/dev/null
dialog=$(vx_drive wait title=Crop) || vx_fail "the favourite opened no Crop dialog"
fields() {
    echo "$(vx_field "$dialog" 1021) $(vx_field "$dialog" 1023) $(vx_field "$dialog" 1024)" \
        "$(vx_field "$dialog" 1026) $(vx_field "$dialog" 1022) $(vx_field "$dialog" 1025)"
}
vx_expect_value "0 99 49 0 1 1" "left right top bottom width height" fields
vx_tool_close "$dialog" 2 "Crop dialog"
vx_viewer_close
