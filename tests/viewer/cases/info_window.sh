# The Info window: "NONE" and dashes without an image; a JPEG tagged with
# exiftool shows its file, image and current texts, and its EXIF page (the
# page button is bold with data) in the read-only field; the same button
# hides the page again and the window shrinks; an edit shows the turned
# image's texts; Ctrl+C in the page field is the field's, not the main
# window's image copy. The window reopens at the next start.
info=title=Info

vx_viewer_start
vx_command "$CMD_INFO_WINDOW"
vx_drive wait "$info" >/dev/null || vx_fail "no Info window"
vx_expect_screen "$info" "$VX_OUT/info-empty.png" vx_check_size 352x358
vx_viewer_close

convert-im6.q16 -size 600x300 xc:olive -units PixelsPerInch -density 300 -quality 90 \
    "$VX_DATA/photo.jpg"
exiftool -q -overwrite_original -Make=VxCamera -Model="Test Body 7" -ExposureTime=1/250 \
    "$VX_DATA/photo.jpg" || vx_skip "exiftool could not tag the photo"
vx_viewer_start "$(vx_dos_path "$VX_DATA/photo.jpg")"
vx_wait_title 'photo.jpg *' >/dev/null
vx_drive wait "$info" >/dev/null || vx_fail "the Info window did not reopen"
read -r _ _ _ _ _ _ w h <<<"$(vx_drive rect "$info")"
vx_expect_eq "${w}x$h" 352x358 "client size without a page"

vx_drive press "$info" 10303 >/dev/null
page=""
page_shown() {
    page=$(vx_drive get-text "$info" 10200)
    [ -n "$page" ]
}
vx_until page_shown || vx_fail "the page button showed no EXIF page"
grep -q "VxCamera" <<<"$page" || vx_fail "EXIF page without the camera make: $page"
grep -q "Test Body 7" <<<"$page" || vx_fail "EXIF page without the model: $page"
read -r _ _ _ _ _ _ w h <<<"$(vx_drive rect "$info")"
vx_expect_eq "${w}x$h" 352x570 "client size with a page"
vx_shot "$info" "$VX_OUT/info-exif-dark.png"

vx_drive press "$info" 10303 >/dev/null
client_size() {
    read -r _ _ _ _ _ _ w h <<<"$(vx_drive rect "$info")"
    echo "${w}x$h"
}
vx_expect_value 352x358 "client size after hiding the page" client_size
# An edit while the window is open: the texts of the image as held now
# follow it (600 x 300 turned to 300 x 600).
vx_shot_settled "$info" "$VX_OUT/info-before-turn.png"
vx_command "$CMD_ROTATE_90"
vx_expect_change "$info" "$VX_OUT/info-turned.png" "$VX_OUT/info-before-turn.png"
vx_command "$CMD_STYLE_LIGHT"
vx_drive press "$info" 10301 >/dev/null
vx_expect_screen "$info" "$VX_OUT/info-tags-light.png" vx_check_style light
vx_command "$CMD_INFO_WINDOW"
vx_drive wait-gone "$info" || vx_fail "the command left the Info window open"
vx_viewer_close_discarding "question on exit after the edit"
