# Copy selected items where the system refuses: into a folder it will not
# write (immutable: we may run as root, whom a plain chmod does not stop),
# and over an immutable file after Yes to the question. Nothing is copied
# there, and the error box names each file that was not, with the reason.
# shellcheck source=../file_command_steps.sh
. "$(dirname "${BASH_SOURCE[0]}")/../file_command_steps.sh"
command -v chattr >/dev/null || vx_skip "no chattr"
# Short paths: the chooser's field takes no more typing than it can show,
# and the box's text is read back whole from the viewer's trace.
targets=$(mktemp -d /tmp/vxr.XXXXXX) || vx_fail "no folder for the files"
dir="$targets/album"
mkdir -p "$dir"
for k in 1 2 3; do
    convert-im6.q16 -size 40x30 xc:teal "$dir/a$k.jpg"
done
mkdir "$targets/l" "$targets/h"
convert-im6.q16 -size 40x30 xc:red "$targets/h/a2.jpg"
cp "$targets/h/a2.jpg" "$VX_OUT/old-a2.jpg"
trap 'status=$?; chattr -i "$targets/l" "$targets/h/a2.jpg" 2>/dev/null; rm -rf "$targets"; vx_wine_cleanup $status' EXIT
chattr +i "$targets/l" "$targets/h/a2.jpg" 2>/dev/null || vx_skip "the file system keeps no immutable files"

vx_viewer_start "$(vx_dos_path "$dir/a1.jpg")"
vx_wait_title 'a1.jpg *' >/dev/null
vx_command "$CMD_LIST_WINDOW"
vx_drive wait-title "$VX_LIST" 'Image 1/3 in *album' >/dev/null || vx_fail "list title"

# Into the folder that takes no file: all three named, with the reason.
vx_drive post "$VX_LIST" 40730 >/dev/null # Select > all
vx_mark
vx_transfer 40722 "$targets/l"
vx_wait_drawn 'title=Vx Error' "Failed to copy" "$VX_OUT/copy-refused-folder.png" >/dev/null
vx_expect_box Error "Failed to copy"$'\n'"$(vx_dos_path "$dir/a1.jpg"): Access denied"$'\n'"$(vx_dos_path "$dir/a2.jpg"): Access denied"$'\n'"$(vx_dos_path "$dir/a3.jpg"): Access denied"
[ -z "$(ls -A "$targets/l")" ] || vx_fail "files came into the folder that takes none"

# Over the immutable a2.jpg after Yes: a1 and a3 are copied, a2 is named.
vx_mark
vx_transfer 40722 "$targets/h"
box=$(vx_wait_drawn "$VX_OVERWRITE_QUESTION" "file called 'a2.jpg'" "$VX_OUT/copy-refused-question.png")
vx_answer_overwrite "$box" 6
vx_wait_drawn 'title=Vx Error' "Failed to copy" "$VX_OUT/copy-refused-file.png" >/dev/null
vx_expect_box Error "Failed to copy"$'\n'"$(vx_dos_path "$dir/a2.jpg"): Access denied"
[ "$VX_BOX_TEXT" = "Failed to copy"$'\n'"$(vx_dos_path "$dir/a2.jpg"): Access denied" ] ||
    vx_fail "the box names more than a2.jpg: $VX_BOX_TEXT"
for k in 1 3; do
    cmp -s "$targets/h/a$k.jpg" "$dir/a$k.jpg" || vx_fail "a$k.jpg was not copied"
done
cmp -s "$targets/h/a2.jpg" "$VX_OUT/old-a2.jpg" || vx_fail "the immutable a2.jpg changed"
vx_drive wait-title "$VX_LIST" 'Image 1/3 in *album' >/dev/null || vx_fail "the list changed after a copy"
