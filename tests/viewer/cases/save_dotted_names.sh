# Enter on the name the save dialog proposes writes the picture's own name
# with the chosen type's extension: "v1.2.jpg" saved as JPEG is "v1.2.jpg"
# again (asked about, as it exists), and "v1.jpg" beside it, another photo,
# keeps its pixels; "Strand bei Ærø. Sonnenuntergang.jpg" saved as WebP
# keeps its whole name.
JPEG=4 WEBP=12 # the save list's rows
# Red at the left, blue at the right: mirrored, the sides change places.
convert-im6.q16 -size 40x60 gradient:red-blue -rotate -90 -quality 95 "$VX_DATA/v1.2.jpg"
convert-im6.q16 -size 60x40 xc:khaki -quality 95 "$VX_DATA/v1.jpg"
convert-im6.q16 "$VX_DATA/v1.2.jpg" -flop "PNG24:$VX_DATA/mirrored.png"
convert-im6.q16 "$VX_DATA/v1.jpg" "PNG24:$VX_DATA/v1-before.png"
strand="Strand bei Ærø. Sonnenuntergang"
cp "$VX_DATA/v1.2.jpg" "$VX_DATA/$strand.jpg"

# near FILE REFERENCE: the file's pixels are the reference's, as far as a
# JPEG's loss allows.
near() {
    local psnr
    psnr=$(compare-im6.q16 -metric PSNR "$1" "$2" null: 2>&1) || true
    awk -v p="$psnr" 'BEGIN { exit !(p == "inf" || p + 0 >= 30) }' && return 0
    VX_WHY="$(basename "$1") against $(basename "$2"): $psnr dB, want 30 or more"
    return 1
}

vx_viewer_start "$(vx_dos_path "$VX_DATA/v1.2.jpg")"
vx_wait_title 'v1.2.jpg *' >/dev/null
vx_command "$CMD_MIRROR_LEFT_RIGHT"
vx_open_save_dialog $JPEG
vx_expect_eq "$(vx_drive get-text "$VX_SAVE_DIALOG" 1148)" "v1.2" "proposed name"
vx_mark
vx_drive keys "$VX_SAVE_DIALOG" $'\n' >/dev/null || vx_fail "cannot press Enter"
vx_drive wait "title=Vx Confirmation" >/dev/null || vx_fail "no question before replacing"
vx_until vx_trace_has 'v1.2.jpg already exists' || vx_fail "the question names another file"
vx_answer 6 "question before the picture's own file is replaced"
mirrored() { near "$VX_DATA/v1.2.jpg" "$VX_DATA/mirrored.png"; }
vx_until mirrored || vx_fail "saved v1.2.jpg: $VX_WHY"
vx_check_same "$VX_DATA/v1.jpg" "$VX_DATA/v1-before.png" || vx_fail "v1.jpg: $VX_WHY"

vx_drop "$VX_DATA/$strand.jpg"
vx_answer 6 "question before the mirrored picture is left"
vx_wait_title "$strand.jpg *" >/dev/null
vx_open_save_dialog $WEBP
vx_drive keys "$VX_SAVE_DIALOG" $'\n' >/dev/null || vx_fail "cannot press Enter"
vx_wait_file "$VX_DATA/$strand.webp"
near "$VX_DATA/$strand.webp" "$VX_DATA/$strand.jpg" || vx_fail "saved WebP: $VX_WHY"
vx_expect_eq "$(cd "$VX_DATA" && LC_ALL=C ls | tr '\n' '|')" \
    "$strand.jpg|$strand.webp|mirrored.png|v1-before.png|v1.2.jpg|v1.jpg|" "files in the folder"
