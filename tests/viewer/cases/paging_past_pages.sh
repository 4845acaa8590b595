# Paging with PgDn through a folder goes on past a multi-page file: the page
# navigator it opens shows without taking the keyboard focus, which stays
# with the main window, so the next PgDn (system key input, no click in
# between) pages on to the next file, and PgUp back.
dir="$VX_DATA/album"
mkdir -p "$dir"
convert-im6.q16 -size 40x30 xc:red -depth 8 "$dir/a.png"
convert-im6.q16 -size 40x30 xc:red xc:lime xc:blue "$dir/b.tif"
convert-im6.q16 -size 40x30 xc:blue -depth 8 "$dir/c.png"
nav="title=Multipage Image"
VK_PRIOR=0x21 VK_NEXT=0x22

vx_viewer_start "$(vx_dos_path "$dir/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_command "$CMD_WARNING_MESSAGES" # ImageMagick's TIFF pages carry warnings
vx_drive activate class=Vx >/dev/null || vx_fail "cannot activate the main window"
# Paging waits for the folder scan: the key is pressed again until it moves.
vx_redo vx_drive input-keys $VK_NEXT -- vx_title_is class=Vx 'b.tif *' ||
    vx_fail "PgDn did not page to b.tif: title '$(vx_drive title class=Vx)'"
vx_drive wait "$nav" >/dev/null || vx_fail "no page navigator for a 3-page file"
vx_drive input-keys $VK_NEXT >/dev/null
vx_drive wait-title class=Vx 'c.png *' >/dev/null ||
    vx_fail "PgDn after the navigator opened: title '$(vx_drive title class=Vx)'," \
        "focus '$(vx_drive focus "$nav")'"
vx_drive wait-gone "$nav" >/dev/null || vx_fail "the navigator stayed for a single page"
vx_drive input-keys $VK_PRIOR >/dev/null
vx_wait_title 'b.tif *' >/dev/null
vx_drive wait "$nav" >/dev/null || vx_fail "no page navigator on the way back"
import-im6.q16 -window root "$VX_OUT/paging-past-pages.png" # the navigator beside the picture
vx_drive input-keys $VK_PRIOR >/dev/null
vx_drive wait-title class=Vx 'a.png *' >/dev/null ||
    vx_fail "PgUp after the navigator opened: title '$(vx_drive title class=Vx)'"
