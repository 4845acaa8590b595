# Names that differ only in letter case are two files on a Linux folder:
# Save onto the proposed name, a hand-over, Delete and Copy each mean the
# file spelled exactly, and the other one keeps its bytes. "Oma.JPG" saved
# as JPEG under the proposed name is "Oma.JPG" (asked about by that name),
# never "oma.jpg"; "name.JPEG" likewise beside "name.jpg"; a handed-over
# "oma.jpg" is the one the List marks and Delete takes, with no error; a
# copy of "oma.jpg" into a folder holding "Oma.JPG" is a new file beside it.
# shellcheck source=../file_command_steps.sh
. "$(dirname "${BASH_SOURCE[0]}")/../file_command_steps.sh"
JPEG=4 # the save list's row
album="$VX_DATA/album"
mkdir -p "$album" "$VX_DATA/src" "$VX_DATA/dst"
# Red at the left, blue at the right: mirrored, the sides change places.
convert-im6.q16 -size 40x60 gradient:red-blue -rotate -90 -quality 95 "$album/Oma.JPG"
convert-im6.q16 -size 40x60 gradient:green-yellow -rotate -90 -quality 95 "$album/name.JPEG"
convert-im6.q16 -size 30x30 xc:khaki -quality 95 "$album/oma.jpg"
convert-im6.q16 -size 30x30 xc:teal -quality 95 "$album/name.jpg"
convert-im6.q16 -size 30x30 xc:navy -quality 95 "$VX_DATA/src/oma.jpg"
convert-im6.q16 -size 30x30 xc:maroon -quality 95 "$VX_DATA/dst/Oma.JPG"
convert-im6.q16 "$album/Oma.JPG" -flop "PNG24:$VX_OUT/Oma-mirrored.png"
convert-im6.q16 "$album/name.JPEG" -flop "PNG24:$VX_OUT/name-mirrored.png"
trash=$(mktemp -d /dev/shm/vx_trash.XXXXXX) || vx_skip "no /dev/shm"
trap 'status=$?; rm -rf "$trash"; vx_wine_cleanup $status' EXIT
export XDG_DATA_HOME="$trash"

# sum FILE: the file's checksum.
sum() { md5sum <"$1" | cut -d' ' -f1; }
declare -A before
for file in "$album"/* "$VX_DATA"/src/* "$VX_DATA"/dst/*; do
    before[$file]=$(sum "$file")
done
# same FILE: the file still holds its bytes of the start.
same() {
    [ -f "$1" ] || vx_fail "${1#"$VX_DATA"/} is gone"
    [ "$(sum "$1")" = "${before[$1]}" ] || vx_fail "${1#"$VX_DATA"/} was overwritten"
}
near() {
    local psnr
    psnr=$(compare-im6.q16 -metric PSNR "$1" "$2" null: 2>&1) || true
    awk -v p="$psnr" 'BEGIN { exit !(p == "inf" || p + 0 >= 30) }' && return 0
    VX_WHY="$(basename "$1") against $(basename "$2"): $psnr dB, want 30 or more"
    return 1
}
# save_proposed FILE: mirrors the shown FILE and saves it as JPEG under the
# proposed name, answering the question that names FILE.
save_proposed() {
    local name
    name=$(basename "$1")
    vx_command "$CMD_MIRROR_LEFT_RIGHT"
    vx_open_save_dialog $JPEG
    vx_mark
    vx_drive keys "$VX_SAVE_DIALOG" $'\n' >/dev/null || vx_fail "cannot press Enter"
    vx_drive wait "title=Vx Confirmation" >/dev/null || vx_fail "no question before $name is replaced"
    if ! vx_until vx_trace_has "$name already exists"; then
        vx_show_box_texts
        vx_fail "the question names another file than $name"
    fi
    vx_answer 6 "question before $name is replaced"
}

vx_viewer_start "$(vx_dos_path "$album/Oma.JPG")"
vx_wait_title 'Oma.JPG *' >/dev/null
save_proposed "$album/Oma.JPG"
mirrored() { near "$album/Oma.JPG" "$VX_OUT/Oma-mirrored.png"; }
vx_until mirrored || vx_fail "saved Oma.JPG: $VX_WHY"
same "$album/oma.jpg"

vx_drop "$album/name.JPEG"
vx_answer 6 "question before the mirrored picture is left"
vx_wait_title 'name.JPEG *' >/dev/null
save_proposed "$album/name.JPEG"
mirrored() { near "$album/name.JPEG" "$VX_OUT/name-mirrored.png"; }
vx_until mirrored || vx_fail "saved name.JPEG: $VX_WHY"
same "$album/name.jpg"
vx_expect_eq "$(cd "$album" && LC_ALL=C ls | tr '\n' '|')" \
    "Oma.JPG|name.JPEG|name.jpg|oma.jpg|" "files after the saves"

# A hand-over of oma.jpg: the List marks it, Delete takes it and no other.
status=0
vx_viewer_run "$(vx_dos_path "$album/oma.jpg")" || status=$?
[ "$status" -ne 124 ] || vx_fail "the second instance did not end"
vx_answer 6 "question before the mirrored picture is left"
vx_wait_title 'oma.jpg *' >/dev/null
vx_command "$CMD_LIST_WINDOW"
vx_drive wait-title "$VX_LIST" 'Image ?/4 in *album' >/dev/null || vx_fail "list title"
vx_mark
vx_drive post class=Vx "$CMD_DELETE_FILE" >/dev/null
vx_drive wait 'title=Confirm file deletion' >/dev/null || vx_fail "no recycle question"
vx_drive press 'title=Confirm file deletion' 6 >/dev/null
vx_drive wait-title "$VX_LIST" 'Image ?/3 in *album' >/dev/null || vx_fail "list after the delete"
[ ! -e "$album/oma.jpg" ] || vx_fail "oma.jpg was not deleted"
[ "$(vx_drive count 'title=Vx Error')" = 0 ] || vx_fail "an error box after the delete"
same "$album/name.jpg"
another() { [[ $(vx_drive title class=Vx 2>/dev/null) == @(Oma.JPG|name.JPEG|name.jpg)\ * ]]; }
vx_until another || vx_fail "the viewer shows no other picture of the album after the delete"

# Copy oma.jpg into a folder holding Oma.JPG: no question, a new file.
status=0
vx_viewer_run "$(vx_dos_path "$VX_DATA/src/oma.jpg")" || status=$?
[ "$status" -ne 124 ] || vx_fail "the second instance did not end"
vx_wait_title 'oma.jpg *' >/dev/null
vx_drive wait-title "$VX_LIST" 'Image 1/1 in *src' >/dev/null || vx_fail "list of src"
vx_drive post "$VX_LIST" 40730 >/dev/null # Select > all
vx_mark
vx_transfer 40722 "$VX_DATA/dst"
copied() { [ -f "$VX_DATA/dst/oma.jpg" ] && [ "$(sum "$VX_DATA/dst/oma.jpg")" = "${before[$VX_DATA/src/oma.jpg]}" ]; }
vx_until copied || vx_fail "oma.jpg was not copied beside Oma.JPG"
[ "$(vx_drive count "$VX_OVERWRITE_QUESTION")" = 0 ] || vx_fail "a question about a file that is not there"
same "$VX_DATA/dst/Oma.JPG"
same "$VX_DATA/src/oma.jpg"
same "$album/name.jpg"
vx_expect_eq "$(cd "$VX_DATA/dst" && LC_ALL=C ls | tr '\n' '|')" "Oma.JPG|oma.jpg|" "files in dst"
