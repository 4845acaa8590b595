# Boxes that say why: a save into a folder the system will not write names
# the file and the system's reason; a delete that leaves an immutable file
# names it with the reason; a Move into the folder the files are in already
# moves nothing and says so.
# shellcheck source=../file_command_steps.sh
. "$(dirname "${BASH_SOURCE[0]}")/../file_command_steps.sh"
command -v chattr >/dev/null || vx_skip "no chattr"
# Short paths: the folder chooser's field takes no more typing than it can
# show.
base=$(mktemp -d /tmp/vxf.XXXXXX) || vx_fail "no folder for the files"
dir="$base/album"
locked="$base/locked"
mkdir -p "$dir" "$locked"
for k in 1 2 3; do
    convert-im6.q16 -size 40x30 xc:olive -depth 8 "$dir/a$k.png"
done
# The recycle bin on another volume: the shell reports the delete of a file
# it could not take away as done (its copy went to the bin).
trash=$(mktemp -d /dev/shm/vx_trash.XXXXXX) || vx_skip "no /dev/shm"
trap 'status=$?; chattr -i "$locked" "$dir/a2.png" 2>/dev/null; rm -rf "$trash" "$base"; vx_wine_cleanup $status' EXIT
chattr +i "$locked" "$dir/a2.png" 2>/dev/null || vx_skip "the file system keeps no immutable files"
export XDG_DATA_HOME="$trash"
PNG=2 # the save list's row

vx_viewer_start "$(vx_dos_path "$dir/a1.png")"
vx_wait_title 'a1.png *' >/dev/null
vx_command "$CMD_LIST_WINDOW"
vx_drive wait-title "$VX_LIST" 'Image 1/3 in *album' >/dev/null || vx_fail "list title"

# Save into the folder that takes no file: the file and the reason.
target="$locked/kept.png"
vx_mark
vx_open_save_dialog $PNG
vx_drive keys "$VX_SAVE_DIALOG" "$(vx_dos_path "$target")"$'\n' >/dev/null ||
    vx_fail "cannot type the name"
vx_wait_drawn 'title=Vx Error' "Access denied" "$VX_OUT/save-refused.png" >/dev/null
vx_expect_box Error "File: $(vx_dos_path "$target")"$'\n\n' "Access denied"
[ ! -e "$target" ] || vx_fail "kept.png was written"

# Delete the immutable a2.png, Ctrl-clicked in the list: named, with why.
vx_drive message "$VX_LIST" 0x201 8 $(((120 << 16) | 150)) >/dev/null # row 1
vx_mark
vx_drive post "$VX_LIST" 40721 >/dev/null
vx_drive wait 'title~=Confirm*deletion' >/dev/null || vx_fail "no recycle question"
vx_drive press 'title~=Confirm*deletion' 6 >/dev/null
vx_wait_drawn 'title=Vx Error' "Failed to delete" "$VX_OUT/delete-refused.png" >/dev/null
vx_expect_box Error "Failed to delete"$'\n'"$(vx_dos_path "$dir/a2.png"): Access denied"
[ -e "$dir/a2.png" ] || vx_fail "a2.png is gone"
vx_drive wait-title "$VX_LIST" 'Image 1/3 in *album' >/dev/null || vx_fail "list after the failed delete"

# Move all three into their own folder: nothing moves, and the box says why.
vx_drive post "$VX_LIST" 40730 >/dev/null # Select > all
vx_mark
vx_transfer 40723 "$dir"
vx_wait_drawn 'title=Vx Information' "in this folder already" "$VX_OUT/move-same-folder.png" >/dev/null
vx_expect_box Information "Folder: $(vx_dos_path "$dir")"$'\n\n'"The selected files are in this folder already."
[ "$(vx_drive count 'title=Vx Error')" = 0 ] || vx_fail "an error box for a move into the same folder"
for k in 1 2 3; do [ -e "$dir/a$k.png" ] || vx_fail "a$k.png is gone"; done
vx_drive wait-title "$VX_LIST" 'Image 1/3 in *album' >/dev/null || vx_fail "list after the move"
vx_wait_title 'a1.png *' >/dev/null
