# The page navigator "Multipage Image": a multi-page file opens it at page 1
# of its count; choosing page 3 of 5 loads that page and keeps the field at
# 3, as does choosing 3 again; a new 4-page file resets it to 1 and to a
# maximum of 4; a single-page file closes it; its option (byte 47, on by
# default) toggles with its command. A page change passes the open guard like every command that
# replaces the image, which restores a minimised main window first.
convert-im6.q16 -size 300x200 xc:khaki -depth 8 "PNG24:$VX_DATA/a.png"
prefs="$(vx_settings_dir)/Vx.up"
byte_at() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; } # FILE OFFSET

WM_SYSCOMMAND=0x112 SC_MINIMIZE=0xF020
size_of_window() { read -r _ _ w h _ <<<"$(vx_drive rect class=Vx)"; echo "${w}x$h"; }

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
normal=$(size_of_window)
minimised() { [ "$(size_of_window)" != "$normal" ]; }
vx_drive message class=Vx $WM_SYSCOMMAND $SC_MINIMIZE >/dev/null
vx_until minimised || vx_fail "the main window did not minimise"
vx_drive post class=Vx "$CMD_GO_TO_PAGE" 0 >/dev/null || vx_fail "cannot post the page change"
vx_expect_value "$normal" "window size after a page change of a minimised window" size_of_window

vx_viewer_close

convert-im6.q16 -size 60x40 xc:red xc:lime xc:blue xc:yellow xc:white "$VX_DATA/five.tif"
convert-im6.q16 -size 30x20 xc:red xc:lime xc:blue xc:yellow "$VX_DATA/four.tif"
nav="title=Multipage Image"
field() { vx_drive get-text "$nav" 1242; }
vx_viewer_start
vx_command "$CMD_WARNING_MESSAGES" # warning messages off: ImageMagick's TIFF pages carry some
vx_drop "$VX_DATA/five.tif"
vx_wait_title 'five.tif *' >/dev/null
vx_drive wait "$nav" >/dev/null || vx_fail "no page navigator for a 5-page file"
vx_expect_eq "$(field)" 1 "page at opening"
vx_shot "$nav" "$VX_OUT/navigator.png"
vx_drive set-text "$nav" 1242/1252 3 >/dev/null
vx_wait_title 'five.tif (page 3 of 5)*' >/dev/null
vx_expect_eq "$(field)" 3 "page after choosing 3"
# The page shown chosen again opens nothing; the next file resets the field
# all the same.
vx_drive set-text "$nav" 1242/1252 3 >/dev/null
vx_expect_value 3 "page after choosing 3 again" field

vx_drop "$VX_DATA/four.tif"
vx_wait_title 'four.tif *' >/dev/null
vx_expect_eq "$(field)" 1 "page of a new file"
vx_type_field "$nav" 1242 9
vx_wait_title 'four.tif (page 4 of 4)*' >/dev/null

vx_drop "$VX_DATA/a.png"
vx_wait_title 'a.png *' >/dev/null
vx_drive wait-gone "$nav" || vx_fail "the navigator stayed open for a single page"
vx_command "$CMD_MULTIPAGE_DIALOG"
vx_command "$CMD_WARNING_MESSAGES"
vx_viewer_close
vx_expect_eq "$(byte_at "$prefs" 47)" 0 "multipage dialog option after its command"
