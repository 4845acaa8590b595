# Delete selected items where one file can go neither to the Trash nor, as
# the user answers, for good: the others go, their entries leave the list,
# and the error box names the file that stayed. The shell's question comes
# up over the List.
command -v chattr >/dev/null || vx_skip "no chattr"
dir="$VX_DATA/album"
mkdir -p "$dir"
for name in a b c; do
    convert-im6.q16 -size 40x30 xc:maroon -depth 8 "$dir/$name.png"
done
chattr +i "$dir/c.png" 2>/dev/null || vx_skip "the file system keeps no immutable files"
trap 'status=$?; chattr -i "$dir/c.png" 2>/dev/null; vx_wine_cleanup $status' EXIT
list=class=VxDcTl
question='title=Confirm file deletion'

vx_viewer_start "$(vx_dos_path "$dir/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_command "$CMD_LIST_WINDOW"
vx_drive wait-title "$list" 'Image 1/3 in *album' >/dev/null || vx_fail "list title"

vx_drive post "$list" 40730 >/dev/null # Select > all
vx_mark
vx_drive post "$list" 40721 >/dev/null
box=$(vx_drive wait "$question") || vx_fail "no recycle question"
# The question comes up over the List, not at the screen's centre.
read -r lx ly lw lh _ <<<"$(vx_drive rect "$list")"
read -r bx by bw bh _ <<<"$(vx_drive rect "$box")"
((bx + bw / 2 > lx && bx + bw / 2 < lx + lw && by + bh / 2 > ly && by + bh / 2 < ly + lh)) ||
    vx_fail "the recycle question ($bx $by $bw $bh) is not over the List ($lx $ly $lw $lh)"
vx_drive press "$box" 6 >/dev/null
vx_drive wait-gone "$box" >/dev/null || vx_fail "the recycle question stays"
# The second question: c.png cannot go to the Trash; No keeps it.
box=$(vx_drive wait "$question") || vx_fail "no question for c.png"
vx_drive press "$box" 7 >/dev/null
box=$(vx_drive wait 'title=Vx Error') || vx_fail "no box for the file that stayed"
vx_expect_screen "$box" "$VX_OUT/delete-partial.png" vx_check_style dark
vx_expect_box Error "Failed to delete"$'\n'"$(vx_dos_path "$dir/c.png")"
vx_expect_eq "$(grep -c . <<<"$VX_BOX_TEXT")" 2 "lines in the box"
[ -e "$dir/c.png" ] && [ ! -e "$dir/a.png" ] && [ ! -e "$dir/b.png" ] ||
    vx_fail "want a.png and b.png gone, c.png kept"
vx_drive wait-title "$list" 'Image 1/1 in *album' >/dev/null || vx_fail "list after the delete"
# The shown a.png went: the view follows the list to c.png.
vx_wait_title 'c.png *' >/dev/null
