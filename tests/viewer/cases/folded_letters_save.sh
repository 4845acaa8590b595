# Save with a typed name beside names that Wine's lookup takes for one (a
# sample of Wine's own case table, beside Oma.JPG/oma.jpg): only Vx asks
# before a file is replaced, never the dialog (whose question looks the
# name up in any letter case), and only about a file there as spelled,
# named so. "OMA.JPG" typed with JPEG chosen is written as OMA.JPG (the
# typed extension kept), beside Oma.JPG and oma.jpg; "șx.png" typed beside
# "Șx.png" is a new file; "Șx.png" typed is asked about by that name.
# shellcheck source=../file_command_steps.sh
. "$(dirname "${BASH_SOURCE[0]}")/../file_command_steps.sh"
PNG=2 JPEG=4 # the save list's rows
album="$VX_DATA/album"
mkdir -p "$album"
convert-im6.q16 -size 40x30 xc:navy -quality 95 "$album/Oma.JPG"
convert-im6.q16 -size 30x30 xc:khaki -quality 95 "$album/oma.jpg"
letters=()
while read -r upper lower; do
    convert-im6.q16 -size 8x8 xc:maroon "PNG24:$album/${upper}x.png"
    letters+=("$upper $lower")
done < <(vx_folded_letters)
before=$(vx_sums "$album")

# save_typed ROW NAME: the Save dialog with that row's type, NAME typed into
# its name field, then Enter.
save_typed() {
    vx_open_save_dialog "$1"
    vx_drive set-text "$VX_SAVE_DIALOG" 1148 "$2" >/dev/null || vx_fail "cannot type $2"
    vx_mark
    vx_drive keys "$VX_SAVE_DIALOG" $'\n' >/dev/null || vx_fail "cannot press Enter"
}
# expect_new NAME: the save dialog went without a question, NAME is a new
# file, every file of the start kept its bytes.
expect_new() {
    vx_drive wait-gone 'title=Save image file' >/dev/null || vx_fail "a question before $1 is written"
    [ "$(vx_drive count 'title=Vx Confirmation')" = 0 ] || vx_fail "Vx asked before $1 is written"
    vx_wait_file "$album/$1"
    local want
    want=$( (grep -v "^$album/$1 " <<<"$before"; vx_sums "$album/$1") | LC_ALL=C sort)
    vx_expect_eq "$(vx_sums "$album")" "$want" "files after saving $1"
    before=$want
}

vx_viewer_start "$(vx_dos_path "$album/Oma.JPG")"
vx_wait_title 'Oma.JPG *' >/dev/null

save_typed $JPEG OMA.JPG
expect_new OMA.JPG
[ "$(identify-im6.q16 -format '%m' "$album/OMA.JPG")" = JPEG ] || vx_fail "OMA.JPG is no JPEG"

# Ș/ș, Ґ/ґ, Ә/ә, Ạ/ạ and Ａ/ａ, one save each: every block's pair goes
# through Copy, Move and Delete (folded_letters_*), one command for all.
for pair in "${letters[@]:0:5}"; do
    upper=${pair% *} lower=${pair#* }
    save_typed $PNG "${lower}x.png"
    expect_new "${lower}x.png"
done

# A file there as typed: Vx asks, naming it so; No goes back to the dialog.
upper=${letters[0]% *}
save_typed $PNG "${upper}x.png"
if ! vx_until vx_text_drawn "\\${upper}x.png already exists"; then
    vx_show_box_texts
    vx_fail "the question does not name ${upper}x.png"
fi
vx_answer 7 "question before ${upper}x.png is replaced"
VX_SAVE_DIALOG=$(vx_drive wait 'title=Save image file') || vx_fail "no dialog after No"
vx_cancel_dialog "$VX_SAVE_DIALOG" "save dialog"
vx_expect_eq "$(vx_sums "$album")" "$before" "files after No"

# Enter on the name the dialog proposes for the open "Șx.png" in its own
# format: Vx asks about Șx.png by that name, Yes writes it; "șx.png" and
# every other file keep their bytes.
lower=${letters[0]#* }
vx_viewer_run "$(vx_dos_path "$album/${upper}x.png")" || true
vx_wait_title "${upper}x.png *" >/dev/null
vx_command "$CMD_MIRROR_LEFT_RIGHT"
vx_open_save_dialog $PNG
vx_mark
vx_drive keys "$VX_SAVE_DIALOG" $'\n' >/dev/null || vx_fail "cannot press Enter"
vx_drive wait "title=Vx Confirmation" >/dev/null || vx_fail "no question before ${upper}x.png is replaced"
if ! vx_until vx_text_drawn "\\${upper}x.png already exists"; then
    vx_show_box_texts
    vx_fail "the question does not name ${upper}x.png"
fi
[ "$(vx_drive count 'title=Save image file')" = 0 ] || vx_fail "the dialog or its own question is still up"
vx_answer 6 "question before ${upper}x.png is replaced"
rewritten() { [ "$(vx_sums "$album/${upper}x.png")" != "$(grep "^$album/${upper}x.png " <<<"$before")" ]; }
vx_until rewritten || vx_fail "${upper}x.png was not written"
vx_wait_file "$album/${upper}x.png"
vx_expect_eq "$(vx_sums "$album" | grep -v "^$album/${upper}x.png ")" \
    "$(grep -v "^$album/${upper}x.png " <<<"$before")" "the other files after saving ${upper}x.png"
