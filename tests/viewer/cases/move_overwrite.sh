# Move and Copy selected items into a typed folder that already holds a file
# of the same name: both ask before it is replaced, with the same answers.
# No keeps the file where it was (and listed) and the target's file as it
# was; Yes replaces it; Yes to all replaces the rest without asking again.
# shellcheck source=../file_command_steps.sh
. "$(dirname "${BASH_SOURCE[0]}")/../file_command_steps.sh"
dir="$VX_DATA/album"
mkdir -p "$dir"
colours=(navy teal olive maroon)
for k in 1 2 3 4; do
    convert-im6.q16 -size 40x30 "xc:${colours[k - 1]}" "$dir/a$k.jpg"
done
targets=$(mktemp -d /tmp/vxo.XXXXXX) || vx_fail "no folder for the targets"
trap 'status=$?; rm -rf "$targets"; vx_wine_cleanup $status' EXIT
mkdir "$targets/m" "$targets/c"
convert-im6.q16 -size 40x30 xc:red "$targets/m/a3.jpg"
cp "$targets/m/a3.jpg" "$VX_OUT/old-a3.jpg"
cp "$dir/a3.jpg" "$VX_OUT/album-a3.jpg"
convert-im6.q16 -size 40x30 xc:red "$targets/c/a2.jpg"
convert-im6.q16 -size 40x30 xc:red "$targets/c/a3.jpg"

vx_viewer_start "$(vx_dos_path "$dir/a1.jpg")"
vx_wait_title 'a1.jpg *' >/dev/null
vx_command "$CMD_LIST_WINDOW"
vx_drive wait-title "$VX_LIST" 'Image 1/4 in *album' >/dev/null || vx_fail "list title"

# Move all four; No for a3.jpg: the other three go, a3.jpg stays in the list
# and the target's a3.jpg is untouched.
vx_drive post "$VX_LIST" 40730 >/dev/null # Select > all
vx_mark
vx_transfer 40723 "$targets/m"
box=$(vx_wait_drawn "$VX_OVERWRITE_QUESTION" "file called 'a3.jpg'" "$VX_OUT/move-question.png")
vx_answer_overwrite "$box" 7
vx_drive wait-title "$VX_LIST" 'Image 1/1 in *album' >/dev/null || vx_fail "list after the move"
for k in 1 2 4; do
    [ -e "$targets/m/a$k.jpg" ] && [ ! -e "$dir/a$k.jpg" ] || vx_fail "a$k.jpg was not moved"
done
[ -e "$dir/a3.jpg" ] || vx_fail "a3.jpg left the album after No"
cmp -s "$targets/m/a3.jpg" "$VX_OUT/old-a3.jpg" || vx_fail "the target's a3.jpg was replaced after No"
vx_wait_title 'a3.jpg *' >/dev/null
[ "$(vx_drive count 'title=Vx Error')" = 0 ] || vx_fail "an error box after No"

# Again with Yes: a3.jpg replaces the target's and leaves the list.
vx_drive post "$VX_LIST" 40730 >/dev/null
vx_mark
vx_transfer 40723 "$targets/m"
box=$(vx_wait_drawn "$VX_OVERWRITE_QUESTION" "file called 'a3.jpg'" "$VX_OUT/move-question-2.png")
vx_answer_overwrite "$box" 6
vx_drive wait-title "$VX_LIST" 'no directory list' >/dev/null || vx_fail "list after the second move"
[ ! -e "$dir/a3.jpg" ] || vx_fail "a3.jpg stayed after Yes"
cmp -s "$targets/m/a3.jpg" "$VX_OUT/album-a3.jpg" || vx_fail "the target's a3.jpg was not replaced after Yes"

# The four back in the album, then copied into a folder that holds a2 and
# a3: Yes to all at a2.jpg replaces both, with one question.
for k in 1 2 3 4; do cp "$targets/m/a$k.jpg" "$dir/"; done
vx_drop "$dir/a1.jpg"
vx_wait_title 'a1.jpg *' >/dev/null
vx_drive wait-title "$VX_LIST" 'Image 1/4 in *album' >/dev/null || vx_fail "list after the drop"
vx_drive post "$VX_LIST" 40730 >/dev/null
vx_mark
vx_transfer 40722 "$targets/c"
box=$(vx_wait_drawn "$VX_OVERWRITE_QUESTION" "file called 'a2.jpg'" "$VX_OUT/copy-question.png")
vx_answer_overwrite "$box" 10
copied() {
    local k differ=0
    for k in 1 2 3 4; do cmp -s "$targets/c/a$k.jpg" "$dir/a$k.jpg" || differ=1; done
    return "$differ"
}
vx_until copied || vx_fail "the four files were not all copied"
[ "$(vx_drive count "$VX_OVERWRITE_QUESTION")" = 0 ] || vx_fail "a second question after Yes to all"
vx_drive wait-title "$VX_LIST" 'Image 1/4 in *album' >/dev/null || vx_fail "the list changed after a copy"
