# A delete that the shell reports as done but that left the file (a file the
# system will not let go, its copy in a recycle bin on another volume): the
# error box names the file, and the list and the shown image stay.
command -v chattr >/dev/null || vx_skip "no chattr"
dir="$VX_DATA/album"
mkdir -p "$dir"
for name in a b c; do
    convert-im6.q16 -size 40x30 xc:olive -depth 8 "$dir/$name.png"
done
chattr +i "$dir/b.png" 2>/dev/null || vx_skip "the file system keeps no immutable files"
trash=$(mktemp -d /dev/shm/vx_trash.XXXXXX) || vx_skip "no /dev/shm"
cleanup() {
    chattr -i "$dir/b.png" 2>/dev/null
    rm -rf "$trash"
    vx_wine_cleanup
}
trap cleanup EXIT
export XDG_DATA_HOME="$trash"
list=class=VxDcTl

vx_viewer_start "$(vx_dos_path "$dir/b.png")"
vx_wait_title 'b.png *' >/dev/null
vx_command "$CMD_LIST_WINDOW"
vx_drive wait-title "$list" 'Image 2/3 in *album' >/dev/null || vx_fail "list title"

vx_mark
vx_drive post class=Vx "$CMD_DELETE_FILE" >/dev/null
vx_drive wait 'title=Confirm file deletion' >/dev/null || vx_fail "no recycle question"
vx_drive press 'title=Confirm file deletion' 6 >/dev/null
box=$(vx_drive wait 'title=Vx Error') || vx_fail "no error box after a delete that left the file"
vx_expect_screen "$box" "$VX_OUT/delete-kept.png" vx_check_style dark
vx_expect_box Error "Failed to delete" "$(vx_dos_path "$dir/b.png")"
[ -e "$dir/b.png" ] || vx_fail "b.png is gone"
vx_wait_title 'b.png *' >/dev/null
vx_drive wait-title "$list" 'Image 2/3 in *album' >/dev/null || vx_fail "list after the failed delete"

# The same through the List window's selection: a.png goes, b.png stays.
click() {
    local y=$(($1 * 80 + 40))
    vx_drive message "$list" 0x201 8 $(((y << 16) | 150)) >/dev/null
}
click 0 # a.png
click 1 # b.png, the current one
vx_mark
vx_drive post "$list" 40721 >/dev/null
vx_drive wait 'title~=Confirm*deletion' >/dev/null || vx_fail "no recycle question"
vx_drive press 'title~=Confirm*deletion' 6 >/dev/null
vx_expect_box Error "Failed to delete" "$(vx_dos_path "$dir/b.png")"
vx_drive wait-title "$list" 'Image 1/2 in *album' >/dev/null || vx_fail "list after deleting a.png"
[ ! -e "$dir/a.png" ] || vx_fail "a.png is still there"
vx_wait_title 'b.png *' >/dev/null
