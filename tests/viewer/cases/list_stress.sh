# The List window under load: 200 rounds of sorting, changing the
# thumbnail size and rereading the folder while the thumbnails of 60 JPEG
# files load, and thumbnail sheets exported meanwhile. The viewer must keep
# answering, end up with the whole list and every thumbnail shown, and
# close normally.
dir="$VX_DATA/many"
mkdir -p "$dir"
convert-im6.q16 -size 1600x1200 xc:red -quality 85 "$dir/p00.jpg"
for ((i = 1; i < 60; i++)); do
    cp "$dir/p00.jpg" "$dir/p$(printf %02d "$i").jpg"
    touch -d "2020-01-01 + $i hours" "$dir/p$(printf %02d "$i").jpg"
done
convert-im6.q16 -size 1600x1200 xc:blue -quality 85 "$dir/p50.jpg"
touch -d "2020-01-01 + 50 hours" "$dir/p50.jpg"
list=class=VxDcTl
# Every command that reorders the list waits for the thumbnails being
# decoded: the backlog takes minutes on a loaded machine.
VX_WINE_TIMEOUT=540
VX_VIEWER_LIFETIME=630

vx_viewer_start "$(vx_dos_path "$dir/p00.jpg")"
vx_wait_title 'p00.jpg *' >/dev/null
vx_command "$CMD_LIST_WINDOW"
vx_drive wait "$list" >/dev/null || vx_fail "no List window"
vx_drive wait-title "$list" 'Image 1/60 in *' >/dev/null || vx_fail "list title"

# Ten batches of 20 rounds: sort by size, 128 pixels, shuffle, 192 pixels,
# reread, sort by name, 64 pixels, sort by time, each posted 5 ms after the
# one before. After each batch, as the viewer works through it, a sheet of
# every entry from the List window's menu: its OK stays disabled while
# thumbnails load (the dialog is then cancelled), an export that starts
# runs on into the next batch (the List window's commands are refused while
# the sheet is written) and is cancelled after it, and the end of a folder
# scan closes the dialog (it is opened again).
sheet='title=Create Thumbnail Sheet'
sheet_shown() { ! vx_gone "$sheet"; }
open_sheet() {
    vx_drive post "$list" 40730 >/dev/null # select all
    vx_drive post "$list" 40725 >/dev/null # the sheet dialog (nothing while one is open)
}
# cancel_sheet: cancels the sheet dialog if one shows, and its export if it
# runs. The viewer may close the dialog at any moment (its export ended, a
# scan ended): the presses look once and wait for no dialog.
cancel_sheet() {
    sheet_shown || return 0
    vx_now press "$sheet" 2 >/dev/null 2>&1 || true
    vx_drive wait-gone "$sheet" >/dev/null || vx_fail "the sheet dialog stays after Cancel"
}
sheet_after_batch() {
    cancel_sheet # an export started after the batch before
    vx_redo open_sheet -- sheet_shown || vx_fail "no sheet dialog after batch $batch"
    if [ "$(vx_now enabled "$sheet,control=1" 2>/dev/null)" = 1 ]; then
        vx_now press "$sheet" 1 >/dev/null 2>&1 || true
    else
        vx_now press "$sheet" 1 >/dev/null 2>&1 || true # refused while thumbnails load
        cancel_sheet
    fi
}
for ((batch = 0; batch < 10; batch++)); do
    vx_drive post-rounds "$list" 20 5 40761 40774 40766 40776 40720 40760 40772 40764 >/dev/null ||
        vx_fail "could not post batch $batch"
    sheet_after_batch
done
cancel_sheet

vx_drive post class=Vx "$CMD_REREAD_FOLDER" >/dev/null # the last reread sees every sheet written
vx_drive wait-title "$list" 'Image */6? in *' >/dev/null ||
    vx_fail "the list did not come back: list '$(vx_drive title "$list")'," \
        "main window '$(vx_drive title class=Vx)'"
# Sorting by name is refused while an export still reads the list, paging
# while a reread still lists the folder, and a loaded viewer may still be
# working through the batches when the titles first look right: the steps go
# again until, from p00.jpg shown as the list's first entry, Next shows
# p01.jpg. A sort chosen while a reread ran must hold for the list it hands
# over.
at_first() { vx_title_is "$list" 'Image 1/6? in *' && vx_title_is class=Vx 'p00.jpg *'; }
go_first() {
    vx_drive post "$list" 40760 >/dev/null # sort by name
    vx_drive post class=Vx "$CMD_FIRST_IMAGE" >/dev/null
}
next_from_first() {
    vx_redo go_first -- at_first && vx_drive post class=Vx "$CMD_NEXT_IMAGE" >/dev/null
}
vx_redo next_from_first -- vx_title_is class=Vx 'p01.jpg *' ||
    vx_fail "no p01.jpg after p00.jpg: list '$(vx_drive title "$list")'," \
        "main window '$(vx_drive title class=Vx)'"
# Once the thumbnails are loaded an export starts at the first press.
rm -f "$dir/Vx_Thumbnails.png"
vx_redo open_sheet -- sheet_shown || vx_fail "no sheet dialog"
vx_drive wait-enabled "$sheet,control=1" >/dev/null ||
    vx_fail "the sheet's OK stays disabled: the thumbnails did not all load"
vx_drive press "$sheet" 1 >/dev/null
vx_drive wait-gone "$sheet" >/dev/null || vx_fail "the sheet was not written"
[ -s "$dir/Vx_Thumbnails.png" ] || vx_fail "no sheet file"
# Every visible row shows its thumbnail (64 x 48 red in rows of 80).
for row in 0 1 2 3; do
    vx_expect_screen "$list" "$VX_OUT/stress.png" vx_check_pixel 40 $((row * 80 + 40)) "255 0 0" 16
done
# Scrolled to row 50, the rows show p50.jpg (blue) and the ones after it.
vx_drive message "$list" 0x115 $(((50 << 16) | 4)) >/dev/null
vx_expect_screen "$list" "$VX_OUT/scrolled.png" vx_check_pixel 40 40 "0 0 255" 16
vx_check_pixel "$VX_OUT/scrolled.png" 40 120 "255 0 0" 16 || vx_fail "$VX_WHY"
vx_viewer_close
