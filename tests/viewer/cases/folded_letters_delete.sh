# Delete (the main window's and the List's) over names that Wine's lookup
# takes for one (a sample of Wine's own case table beside Oma.JPG/oma.jpg):
# a file removed by another program meanwhile is reported or passed over,
# never replaced by its other spelling in the Trash, and the files handed
# over are the ones spelled. A folder whose name ends in a dot is not
# listed: handing over its picture lists nothing, and no Delete reaches the
# folder of the same name without the dot.
# shellcheck source=../file_command_steps.sh
. "$(dirname "${BASH_SOURCE[0]}")/../file_command_steps.sh"
album="$VX_DATA/album"
mkdir -p "$album" "$VX_DATA/dotend/Urlaub 2025." "$VX_DATA/dotend/Urlaub 2025"
convert-im6.q16 -size 8x8 xc:navy "PNG24:$VX_OUT/lower.png"
convert-im6.q16 -size 8x8 xc:maroon "PNG24:$VX_OUT/upper.png"
cp "$VX_OUT/upper.png" "$album/Oma.JPG.png"
cp "$VX_OUT/lower.png" "$album/oma.jpg.png"
uppers=() lowers=()
while read -r upper lower; do
    cp "$VX_OUT/upper.png" "$album/${upper}x.png"
    cp "$VX_OUT/lower.png" "$album/${lower}x.png"
    uppers+=("${upper}x.png") lowers+=("${lower}x.png")
done < <(vx_folded_letters)
count=$((2 * ${#uppers[@]} + 2))
convert-im6.q16 -size 8x8 xc:khaki "PNG24:$VX_DATA/dotend/Urlaub 2025./strand.png"
convert-im6.q16 -size 8x8 xc:teal "PNG24:$VX_DATA/dotend/Urlaub 2025/strand.png"
trash=$(mktemp -d /dev/shm/vx_trash.XXXXXX) || vx_skip "no /dev/shm"
trap 'status=$?; rm -rf "$trash"; vx_wine_cleanup $status' EXIT
export XDG_DATA_HOME="$trash"
before=$(vx_sums "$VX_DATA")

# expect_files WHAT GONE...: every file kept its bytes but the GONE ones
# (paths below $VX_DATA), which are gone; the Trash holds those and the
# ones gone before, no other file.
trashed=()
expect_files() {
    local what=$1 gone want
    shift
    want=$before
    for gone in "$@"; do
        want=$(grep -vF "$VX_DATA/$gone " <<<"$want" || true)
        trashed+=("${gone##*/}")
    done
    vx_expect_eq "$(vx_sums "$VX_DATA")" "$want" "files after $what"
    vx_expect_eq "$(find "$trash" -path '*/files/*' -type f -printf '%f\n' | LC_ALL=C sort | tr '\n' '|')" \
        "$( ((${#trashed[@]})) && printf '%s\n' "${trashed[@]}" | LC_ALL=C sort | tr '\n' '|')" \
        "the Trash after $what"
}

# The main window's Delete of Oma.JPG.png, which another program removed:
# the box names it, oma.jpg.png stays.
vx_viewer_start "$(vx_dos_path "$album/Oma.JPG.png")"
vx_wait_title 'Oma.JPG.png *' >/dev/null
vx_command "$CMD_LIST_WINDOW"
vx_drive wait-title "$VX_LIST" "Image */$count in *album" >/dev/null || vx_fail "list of the album"
rm "$album/Oma.JPG.png"
before=$(vx_sums "$VX_DATA")
vx_mark
vx_drive post class=Vx "$CMD_DELETE_FILE" >/dev/null
vx_expect_box Error "Failed to delete" "$(vx_dos_path "$album/Oma.JPG.png"): File not found"
[ "$(vx_drive count 'title=Confirm file deletion')" = 0 ] || vx_fail "the shell was asked to delete"
expect_files "the main window's Delete"

# A hand-over of the lower-case twin of the first pair, then the main
# window's Delete: that file goes, its other spelling stays.
vx_viewer_run "$(vx_dos_path "$album/${lowers[0]}")" || true
vx_wait_title "${lowers[0]} *" >/dev/null
vx_drive post class=Vx "$CMD_DELETE_FILE" >/dev/null
box=$(vx_drive wait 'title=Confirm file deletion') || vx_fail "no recycle question"
vx_drive press "$box" 6 >/dev/null
vx_until eval '[ ! -e "$album/${lowers[0]}" ]' || vx_fail "${lowers[0]} was not deleted"
expect_files "Delete of ${lowers[0]}" "album/${lowers[0]}"
before=$(vx_sums "$VX_DATA")
vx_drive wait-title "$VX_LIST" "Image */$((count - 1)) in *album" >/dev/null ||
    vx_fail "list after the delete"

# The dot-ending folder: the box, no list of the other folder, nothing
# for Delete to take.
vx_mark
vx_viewer_run "$(vx_dos_path "$VX_DATA/dotend/Urlaub 2025./strand.png")" || true
vx_expect_box Error "File: " "a name in the path ends in a dot or a space"
vx_drive wait-title "$VX_LIST" 'no directory list' >/dev/null ||
    vx_fail "the List shows $(vx_drive title "$VX_LIST")"
vx_drive post "$VX_LIST" 40730 >/dev/null # Select > all
vx_drive post "$VX_LIST" 40721 >/dev/null # File > Delete selected items
vx_drive post class=Vx "$CMD_DELETE_FILE" >/dev/null
# The posted commands are handled in turn: the List window closed by a
# later one shows they have been.
vx_command "$CMD_LIST_WINDOW"
vx_drive wait-gone "$VX_LIST" >/dev/null || vx_fail "the List window stays"
[ "$(vx_drive count 'title=Confirm file deletion')" = 0 ] || vx_fail "a delete was asked for"
expect_files "the dot-ending folder"

# The List's Delete in a folder listed with the upper-case files alone; then
# another program removes the first of them and writes the lower-case
# twins: the shell is handed the files still there, each spelled so, and
# every twin stays.
pairs="$VX_DATA/pairs"
mkdir -p "$pairs"
for name in "${uppers[@]}"; do cp "$VX_OUT/upper.png" "$pairs/$name"; done
vx_viewer_run "$(vx_dos_path "$pairs/${uppers[1]}")" || true
vx_wait_title "${uppers[1]} *" >/dev/null
vx_command "$CMD_LIST_WINDOW"
vx_drive wait-title "$VX_LIST" "Image */${#uppers[@]} in *pairs" >/dev/null || vx_fail "list of pairs"
vx_drive post "$VX_LIST" 40730 >/dev/null # Select > all
rm "$pairs/${uppers[0]}"
for name in "${lowers[@]}"; do cp "$VX_OUT/lower.png" "$pairs/$name"; done
before=$(vx_sums "$VX_DATA")
vx_mark
vx_drive post "$VX_LIST" 40721 >/dev/null # File > Delete selected items
box=$(vx_drive wait 'title=Confirm file deletion') || vx_fail "no recycle question"
vx_drive press "$box" 6 >/dev/null
vx_drive wait-title "$VX_LIST" 'no directory list' >/dev/null || vx_fail "the list after the delete"
[ "$(vx_drive count 'title=Vx Error')" = 0 ] || vx_fail "an error box after the delete"
gone=()
for name in "${uppers[@]:1}"; do gone+=("pairs/$name"); done
expect_files "the List's Delete" "${gone[@]}"
vx_expect_eq "$(ls "$pairs" | LC_ALL=C sort | tr '\n' '|')" \
    "$(printf '%s\n' "${lowers[@]}" | LC_ALL=C sort | tr '\n' '|')" "files left in pairs"
before=$(vx_sums "$VX_DATA")
