# A click on the List window below its last row opens nothing, so it asks
# nothing: with an unsaved edit the edit stays and no question comes; a
# click on a row that holds an entry asks once, and Yes opens that entry.
[ -x "$VX_ILTOOL" ] || vx_skip "no iltool"
dir="$VX_DATA/album"
mkdir -p "$dir"
convert-im6.q16 -size 60x40 -seed 3 plasma: -depth 8 "PNG24:$dir/a.png"
convert-im6.q16 -size 60x40 xc:blue -depth 8 "PNG24:$dir/b.png"
cp "$dir/a.png" "$dir/b.png" "$VX_DATA/"
"$VX_ILTOOL" mirror "$VX_DATA/a.png" "$VX_DATA/mirrored.png" lr 2>/dev/null ||
    vx_fail "iltool mirror failed"
list=class=VxDcTl

# click ROW: a left click in the middle of a row of 80 pixels.
click() {
    vx_drive message "$list" 0x201 0 $((($1 * 80 + 40) << 16 | 150)) >/dev/null
}

vx_viewer_start "$(vx_dos_path "$dir/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_command "$CMD_LIST_WINDOW"
vx_drive wait-title "$list" 'Image 1/2 in *album' >/dev/null || vx_fail "list title"
vx_command "$CMD_MIRROR_LEFT_RIGHT"
vx_expect_copy mirrored.png "mirror"

# Below the last of the two rows: no question, the edit stays (the copy is
# handled after the click, by a question's loop too).
click 4
vx_expect_copy mirrored.png "the edit after a click below the rows"
[ "$(vx_drive count 'title=Vx Confirmation')" = 0 ] ||
    vx_fail "a question after a click below the rows"

# On the second row: one question, whose Yes opens b.png.
click 1
vx_answer 6 "question before the edit is discarded"
vx_wait_title 'b.png *' >/dev/null
vx_drive wait-title "$list" 'Image 2/2 in *album' >/dev/null || vx_fail "list title after the click"
[ "$(vx_drive count 'title=Vx Confirmation')" = 0 ] || vx_fail "a second question after Yes"
vx_expect_copy b.png "b.png opened"
