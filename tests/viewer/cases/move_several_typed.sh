# Move selected items with several entries Ctrl-clicked and a folder typed
# into the chooser: every file that can go goes, and the list shows what is
# really where. A file the system will not let go stays, and the error box
# names it with the reason.
# shellcheck source=../file_command_steps.sh
. "$(dirname "${BASH_SOURCE[0]}")/../file_command_steps.sh"
dir="$VX_DATA/album"
mkdir -p "$dir"
for name in a b c d; do
    convert-im6.q16 -size 40x30 xc:navy -depth 8 "$dir/$name.png"
done
# The targets have short paths: the chooser's field takes no more typing
# than it can show.
targets=$(mktemp -d /tmp/vxm.XXXXXX) || vx_fail "no folder for the targets"
mkdir "$targets/m" "$targets/n"
held=0
command -v chattr >/dev/null && chattr +i "$dir/d.png" 2>/dev/null && held=1
trap 'status=$?; chattr -i "$dir/d.png" 2>/dev/null; rm -rf "$targets"; vx_wine_cleanup $status' EXIT
list=class=VxDcTl

# click ROW: a Ctrl-click in the middle of a row of 80 pixels.
click() {
    local y=$(($1 * 80 + 40))
    vx_drive message "$list" 0x201 9 $(((y << 16) | 150)) >/dev/null
}

vx_viewer_start "$(vx_dos_path "$dir/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_command "$CMD_LIST_WINDOW"
vx_drive wait-title "$list" 'Image 1/4 in *album' >/dev/null || vx_fail "list title"

# Two entries, neither the shown one: both go, the list keeps a and d.
click 1 # b.png
click 2 # c.png
vx_transfer 40723 "$targets/m"
vx_drive wait-title "$list" 'Image 1/2 in *album' >/dev/null || vx_fail "list after moving b and c"
for name in b c; do
    [ -e "$targets/m/$name.png" ] && [ ! -e "$dir/$name.png" ] ||
        vx_fail "$name.png was not moved to the typed folder"
done
vx_wait_title 'a.png *' >/dev/null

[ "$held" = 1 ] || vx_skip "the file system keeps no immutable files"
# The shown one and one that cannot go: a goes, d stays, named, and still
# listed; the shown image follows the list to d.
click 0 # a.png
click 1 # d.png
vx_mark
vx_transfer 40723 "$targets/n"
vx_wait_drawn 'title=Vx Error' "Access denied" "$VX_OUT/move-kept.png" >/dev/null
vx_expect_box Error "Failed to move"$'\n'"$(vx_dos_path "$dir/d.png"): Access denied"
[ -e "$targets/n/a.png" ] && [ ! -e "$dir/a.png" ] || vx_fail "a.png was not moved"
[ -e "$dir/d.png" ] || vx_fail "d.png is gone"
vx_drive wait-title "$list" 'Image 1/1 in *album' >/dev/null || vx_fail "list after the partial move"
vx_wait_title 'd.png *' >/dev/null
