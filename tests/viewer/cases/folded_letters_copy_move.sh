# Copy and Move selected items over names that Wine's lookup takes for one
# (a sample of Wine's own case table: Ș/ș, Ґ/ґ, Ә/ә, Ạ/ạ, Ａ/ａ and a pair of
# every block, beside oma.jpg/Oma.JPG): a file "șx.png" copied or moved into
# a folder holding "Șx.png" is a new file beside it, with no question and no
# other file touched. A source removed by another program meanwhile is
# reported, not replaced by its other spelling. Copy into a folder so deep
# that no target fits the path limit asks nothing and names the limit once.
# shellcheck source=../file_command_steps.sh
. "$(dirname "${BASH_SOURCE[0]}")/../file_command_steps.sh"
src="$VX_DATA/src" dst="$VX_DATA/dst" moved="$VX_DATA/moved"
mkdir -p "$src" "$dst" "$moved"
convert-im6.q16 -size 8x8 xc:navy "PNG24:$VX_OUT/source.png"
convert-im6.q16 -size 8x8 xc:maroon "PNG24:$VX_OUT/other.png"
cp "$VX_OUT/source.png" "$src/oma.jpg.png"
cp "$VX_OUT/other.png" "$dst/Oma.JPG.png"
cp "$VX_OUT/other.png" "$moved/Oma.JPG.png"
count=1
while read -r upper lower; do
    cp "$VX_OUT/source.png" "$src/${lower}x.png"
    cp "$VX_OUT/other.png" "$dst/${upper}x.png"
    cp "$VX_OUT/other.png" "$moved/${upper}x.png"
    count=$((count + 1))
    first_lower=${first_lower:-$lower}
done < <(vx_folded_letters)
# The source's folder also holds a file that goes before the copy.
cp "$VX_OUT/source.png" "$src/gone.png"
count=$((count + 1))
before=$(vx_sums "$VX_DATA")

# expect_beside FOLDER: each source file arrived beside its other spelling,
# which kept its bytes, and nothing else changed there.
expect_beside() {
    local want
    want=$( (
        cd "$src" && for name in *; do [ "$name" = gone.png ] || echo "$1/$name $(sum_of "$VX_OUT/source.png")"; done
        grep "^$1/" <<<"$before"
    ) | LC_ALL=C sort)
    vx_expect_eq "$(vx_sums "$1")" "$want" "files in ${1#"$VX_DATA"/}"
}
sum_of() { md5sum <"$1" | cut -d' ' -f1; }

vx_viewer_start "$(vx_dos_path "$src/gone.png")"
vx_wait_title 'gone.png *' >/dev/null
vx_command "$CMD_LIST_WINDOW"
vx_drive wait-title "$VX_LIST" "Image */$count in *src" >/dev/null || vx_fail "list of src"
vx_drive post "$VX_LIST" 40730 >/dev/null # Select > all
rm "$src/gone.png"

vx_mark
vx_transfer 40722 "$dst"
vx_drive wait 'title=Vx Error' >/dev/null || vx_fail "no box for the file removed meanwhile"
[ "$(vx_drive count "$VX_OVERWRITE_QUESTION")" = 0 ] || vx_fail "a question about a file that is not there"
vx_expect_box Error "Failed to copy" "$(vx_dos_path "$src/gone.png"): File not found"
expect_beside "$dst"
[ ! -e "$dst/gone.png" ] || vx_fail "gone.png was copied"

# Moved, every entry leaves the list: gone.png's file is not there either.
vx_transfer 40723 "$moved"
vx_drive wait-title "$VX_LIST" 'no directory list' >/dev/null || vx_fail "the list after the move"
[ "$(vx_drive count "$VX_OVERWRITE_QUESTION")" = 0 ] || vx_fail "a question about a file that is not there"
# The copies in dst are the sources' bytes: moved must hold the same.
for name in "$dst"/*; do
    base=${name##*/}
    if grep -q "^$dst/$base " <<<"$before"; then
        want=$(grep "^$moved/$base " <<<"$before" | cut -d' ' -f2)
    else
        want=$(sum_of "$VX_OUT/source.png")
    fi
    [ "$(sum_of "$moved/$base")" = "$want" ] || vx_fail "moved/$base holds other bytes"
done
vx_expect_eq "$(ls "$src" | wc -l)" 0 "files left in src"
vx_expect_eq "$(ls "$moved" | wc -l)" "$(ls "$dst" | wc -l)" "files in moved"

# Copy into a folder of 475 characters (Z: and 473 of the Unix path): every
# target, of 6 characters or more, passes the limit of 479.
deep="$VX_DATA/deep"
for _ in $(seq 1 12); do deep+="/$(printf 'd%.0s' $(seq 1 40))"; done
deep=${deep:0:472}
deep="${deep%/}e"
deep+=$(printf '%*s' $((473 - ${#deep})) '' | tr ' ' e)
# The sources lie in a short folder of their own, so that the box's text is
# traced whole (Wine's trace of a drawn text stops after about 290
# characters) however deep the case's own folder is.
short=$(mktemp -d /tmp/vx.XXXXXX) || vx_fail "cannot make a short folder"
trap 'status=$?; rm -rf "$short"; vx_wine_cleanup $status' EXIT
few=$short/few
mkdir -p "$deep" "$few"
cp "$dst/Oma.JPG.png" "$dst/${first_lower}x.png" "$few/"
vx_viewer_run "$(vx_dos_path "$few/Oma.JPG.png")" || true
vx_drive wait-title "$VX_LIST" "Image */2 in *few" >/dev/null || vx_fail "list of few"
vx_drive post "$VX_LIST" 40730 >/dev/null # Select > all
vx_mark
# The chooser's field takes no more than it shows: the folder is set whole.
vx_drive post "$VX_LIST" 40722 >/dev/null
window=$(vx_drive wait 'title=Select folder') || vx_fail "no folder chooser"
field=$(vx_drive children "$window" | awk '$3 == "Edit" && !found { print $2; found = 1 }')
vx_drive set-text "$window" "$field" "$(vx_dos_path "$deep")" >/dev/null
vx_drive press "$window" 1 >/dev/null
vx_drive wait 'title=Vx Error' >/dev/null || vx_fail "no box for the targets past the limit"
[ "$(vx_drive count "$VX_OVERWRITE_QUESTION")" = 0 ] || vx_fail "a question about a file that is not there"
vx_expect_box Error "Failed to copy" "$(vx_dos_path "$few/Oma.JPG.png")"
# Each drawing of the box names the limit once (its lines may wrap).
texts=$(vx_box_texts | tr '\0\n' '  ' | tr -s ' ')
drawn=$(grep -o 'Failed to copy' <<<"$texts" | wc -l || true)
limits=$(grep -o 'more than the 479' <<<"$texts" | wc -l || true)
((drawn > 0 && limits == drawn)) || vx_fail "the box names the limit $limits times in $drawn drawings: $texts"
[ -z "$(ls -A "$deep")" ] || vx_fail "files were written into the deep folder"
