# Paging onto files that do not load: whatever the format, and whether the
# folder scan could read the file's header or not, the file is tried, its
# failure shows an error box naming it, and the folder position is the file
# tried, so the next page moves on from there. No image stays, but for a
# partial one (a GIF whose data breaks off after its header), whose box is a
# warning. A file handed over from outside that does not load moves the
# position to it too.
dir="$VX_DATA/album"
mkdir -p "$dir"
convert-im6.q16 -size 40x30 xc:red -depth 8 "$dir/a.png"
convert-im6.q16 -size 40x30 xc:lime -depth 8 "$dir/e.png"
# A bitmap whose bit count no bitmap has: its header does not read.
convert-im6.q16 -size 40x30 xc:blue "BMP3:$dir/b.bmp"
printf '\x07\x00' | dd of="$dir/b.bmp" bs=1 seek=28 conv=notrunc status=none
# A GIF whose header reads and whose first code is none the decoder has:
# a partial image.
printf 'GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff,\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02\xff\xff\x00;' \
    >"$dir/c.gif"
printf 'plain text under an image name\n' >"$dir/d.png"

list=class=VxDcTl
no_image='Vx - Version 1.1.7'
dos() { vx_dos_path "$dir/$1"; }

# at INDEX: the List window's title names the folder position.
at() {
    vx_drive wait-title "$list" "Image $1/5 in *" >/dev/null ||
        vx_fail "list position: have '$(vx_drive title "$list")', want $1/5"
}

# fails COMMAND FILE INDEX [TITLE]: the command tries FILE, which shows an
# error box and leaves no image, at position INDEX; or, for a partial image
# shown with the title TITLE, a warning box.
fails() {
    vx_mark
    vx_drive post class=Vx "$1" >/dev/null
    vx_expect_box "$([ $# -ge 4 ] && echo Warning || echo Error)" "File: $(dos "$2")"
    vx_wait_title "${4:-$no_image}" >/dev/null
    at "$3"
}

vx_viewer_start "$(vx_dos_path "$dir/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_command "$CMD_LIST_WINDOW"
vx_drive wait "$list" >/dev/null || vx_fail "no List window"
at 1

fails "$CMD_NEXT_IMAGE" b.bmp 2 # PageDown
fails "$CMD_NEXT_IMAGE" c.gif 3 'c.gif *'
fails "$CMD_NEXT_IMAGE" d.png 4
vx_command "$CMD_NEXT_IMAGE" 'e.png *'
at 5
fails "$CMD_PREVIOUS_IMAGE" d.png 4 # PageUp
vx_command "$CMD_FIRST_IMAGE" 'a.png *'
at 1

# A second instance hands over b.bmp: it fails, and PageUp goes on from
# there, to a.png, not to the file before the one shown until then.
vx_command "$CMD_LAST_IMAGE" 'e.png *'
vx_mark
vx_viewer_run "$(dos b.bmp)" >/dev/null || true
vx_expect_box Error "File: $(dos b.bmp)"
vx_wait_title "$no_image" >/dev/null
at 2
vx_command "$CMD_PREVIOUS_IMAGE" 'a.png *'
at 1

# From another folder: that folder is listed with the file tried as its
# position, which is not tried a second time when the listing ends.
mkdir -p "$VX_DATA/other"
cp "$dir/d.png" "$VX_DATA/other/x.png"
cp "$dir/e.png" "$VX_DATA/other/y.png"
vx_mark
vx_viewer_run "$(vx_dos_path "$VX_DATA/other/x.png")" >/dev/null || true
vx_expect_box Error "File: $(vx_dos_path "$VX_DATA/other/x.png")"
vx_drive wait-title "$list" "Image 1/2 in *other" >/dev/null || vx_fail "the other folder is not listed"
sleep 1 # absence: x.png is not tried again, no second box
vx_expect_eq "$(vx_drive count 'title=Vx Error')" 0 "error boxes after the listing"
vx_command "$CMD_NEXT_IMAGE" 'y.png *'
vx_viewer_close
