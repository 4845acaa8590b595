# Names as long as the file system allows, typed into the Open and the Save
# dialog: a missing one is refused with a box, the picture opens, the Save
# dialog opened on it starts in its folder and a long name typed there is
# written beside it, the viewer lives on, and the settings folder keeps no
# temporary.
convert-im6.q16 -size 60x40 -seed 7 plasma: -depth 8 "PNG24:$VX_DATA/a.png"
# 255 bytes: the longest name of the file system.
long=$(printf 'n%.0s' {1..251})
cp "$VX_DATA/a.png" "$VX_DATA/$long.png"
PNG=2 # the save list's row
settings=$(vx_settings_dir)

# Started without a picture, the viewer lists no folder, which would drop
# the Open command meanwhile.
vx_viewer_start

# A long name that is not there gets a box, and the dialog stays.
vx_command "$CMD_OPEN_IMAGE"
dialog=$(vx_drive wait "title=Open image file") || vx_fail "no Open dialog"
vx_mark
vx_drive keys "$dialog" "$(vx_dos_path "$VX_DATA/$long.gif")"$'\n' >/dev/null ||
    vx_fail "cannot type the long path"
# (The trace of drawn texts keeps only the start of a text this long.)
vx_expect_box Error "$(vx_dos_path "$VX_DATA")\\nnnnn"
vx_drive set-text "$dialog" 1148 "$(vx_dos_path "$VX_DATA/$long.png")" >/dev/null ||
    vx_fail "cannot set the long path"
vx_drive keys "$dialog" $'\n' >/dev/null || vx_fail "cannot press Enter"
# The title shows as much of the name as it holds.
vx_wait_title "${long:0:100}*" >/dev/null
vx_expect_copy a.png "picture opened by its long name"
vx_drive wait-gone "$dialog" >/dev/null || vx_fail "the Open dialog stays"

# The edit that makes the save worth it, then a name of 251 letters.
vx_command "$CMD_INVERT"
vx_open_save_dialog $PNG
vx_drive keys "$VX_SAVE_DIALOG" "${long%n}m"$'\n' >/dev/null || vx_fail "cannot type the long name"
vx_wait_file "$VX_DATA/${long%n}m.png"
vx_expect_copy "${long%n}m.png" "picture saved under the long name"
vx_viewer_close_discarding "question on exit after the edit"
leftovers=$(find "$settings" -name '*.tmp')
[ -z "$leftovers" ] || vx_fail "temporaries left in the settings folder: $leftovers"
