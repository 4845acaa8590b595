# Every file of the folder that a format reads is listed with its thumbnail:
# one whose name has 233 characters and one whose name holds a Latin-1 byte
# (no UTF-8) as well. Select all, then Copy and Move take all three along,
# each under its name byte for byte, the Latin-1 one too (Wine reads its
# byte as U+FFFD), and Delete takes all three from the target. The question
# before a.png replaces the target's comes up over the List window, which
# owns it.
dir="$VX_DATA/album"
mkdir -p "$dir"
long="b$(printf 'x%.0s' $(seq 1 228)).png" # 233 characters
latin=$'c\xe9.png'
convert-im6.q16 -size 60x40 xc:red -depth 8 "PNG24:$dir/a.png"
convert-im6.q16 -size 60x40 xc:lime -depth 8 "PNG24:$dir/$long"
convert-im6.q16 -size 60x40 xc:blue -depth 8 "PNG24:$dir/$latin"
cp "$dir/$latin" "$VX_DATA/latin.png"
targets=$(mktemp -d /tmp/vxn.XXXXXX) || vx_fail "no folder for the move"
copies=$(mktemp -d /tmp/vxc.XXXXXX) || vx_fail "no folder for the copy"
trap 'status=$?; rm -rf "$targets" "$copies"; vx_wine_cleanup $status' EXIT
convert-im6.q16 -size 60x40 xc:white -depth 8 "PNG24:$targets/a.png"
cp "$dir/a.png" "$VX_DATA/a.png"
# shellcheck source=../file_command_steps.sh
. "$(dirname "${BASH_SOURCE[0]}")/../file_command_steps.sh"

vx_viewer_start "$(vx_dos_path "$dir/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_command "$CMD_LIST_WINDOW"
vx_drive wait-title "$VX_LIST" 'Image 1/3 in *album' >/dev/null || vx_fail "list title"
# The thumbnails of rows of 80 pixels, in the order of the names.
vx_expect_screen "$VX_LIST" "$VX_OUT/list.png" vx_check_pixel 40 40 "255 0 0" 8
vx_expect_screen "$VX_LIST" "$VX_OUT/list.png" vx_check_pixel 40 120 "0 255 0" 8
vx_expect_screen "$VX_LIST" "$VX_OUT/list.png" vx_check_pixel 40 200 "0 0 255" 8

# The names a folder holds, byte for byte (hex), in order.
names_in() { (cd "$1" && printf '%s\n' * | od -An -v -tx1 | tr -d ' \n'); }
want=$(names_in "$dir")

vx_drive post "$VX_LIST" 40730 >/dev/null # Select > all
vx_transfer 40722 "$copies"
copied() { [ "$(names_in "$copies")" = "$want" ]; }
vx_until copied || vx_fail "copied names (hex): have $(names_in "$copies"), want $want"
cmp -s "$copies/$latin" "$VX_DATA/latin.png" || vx_fail "the Latin-1 file's copy differs"
# Copied again over the first copies, Yes to all: each is replaced where
# it stands, nothing else is left behind.
printf 'old' >"$copies/$latin"
vx_transfer 40722 "$copies"
box=$(vx_drive wait "$VX_OVERWRITE_QUESTION") || vx_fail "no question before the copies are replaced"
vx_answer_overwrite "$box" 10
replaced() { cmp -s "$copies/$latin" "$VX_DATA/latin.png"; }
vx_until replaced || vx_fail "the Latin-1 file's copy was not replaced after Yes to all"
vx_expect_eq "$(names_in "$copies")" "$want" "names after the copies were replaced (hex)"
vx_transfer 40723 "$targets"
box=$(vx_drive wait "$VX_OVERWRITE_QUESTION") || vx_fail "no question before a.png is replaced"
read -r lx ly lw lh _ <<<"$(vx_drive rect "$VX_LIST")"
read -r bx by _ <<<"$(vx_drive rect "$box")"
((bx >= lx && bx < lx + lw && by >= ly && by < ly + lh)) ||
    vx_fail "the question at ($bx, $by) is not over the List window at ($lx, $ly) ${lw}x$lh"
vx_answer_overwrite "$box" 6
vx_drive wait-title "$VX_LIST" 'no directory list' >/dev/null || vx_fail "list after the move"
cmp -s "$targets/a.png" "$VX_DATA/a.png" || vx_fail "a.png did not replace the target's after Yes"
[ -e "$targets/$long" ] || vx_fail "the long name was not moved"
vx_expect_eq "$(ls -A "$dir" | wc -l)" 0 "files left in the album"
vx_expect_eq "$(ls -A "$targets" | wc -l)" 3 "files in the target"
vx_expect_eq "$(names_in "$targets")" "$want" "moved names (hex)"
cmp -s "$targets/$latin" "$VX_DATA/latin.png" || vx_fail "the Latin-1 file's content changed in the move"

# Delete takes the Latin-1 name along with the others.
vx_drop "$targets/a.png"
vx_drive wait-title "$VX_LIST" 'Image 1/3 in *' >/dev/null || vx_fail "list of the target"
vx_drive post "$VX_LIST" 40730 >/dev/null # Select > all
vx_drive post "$VX_LIST" 40721 >/dev/null
box=$(vx_drive wait 'title=Confirm file deletion') || vx_fail "no recycle question"
vx_drive press "$box" 6 >/dev/null
vx_drive wait-title "$VX_LIST" 'no directory list' >/dev/null || vx_fail "list after the delete"
vx_expect_eq "$(ls -A "$targets" | wc -l)" 0 "files left in the target after Delete"
