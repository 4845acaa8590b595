# An Author text beyond the ANSI code page, pasted into the Metadata dialog
# with Ctrl+V, is saved whole: exiftool reads it back unchanged from the
# JPEG's comment and from the PNG's Author text. With the text set, the save
# dialog's panel says that BMP drops it, and says nothing of it for JPEG.
convert-im6.q16 -size 60x40 -seed 7 plasma: -depth 8 "PNG24:$VX_DATA/a.png"
author="Oma Müller – Ærø Ωμέγα"
BMP=0 PNG=2 JPEG=4 # rows of the save list
dropped="Selected format does not store the metadata texts"

dialog=""
panel() {
    vx_drive children "$dialog" | awk '$3 == "#32770" { print $1; exit }'
}
limits() {
    vx_drive get-text "$(panel)" 10103
}
choose_type() {  # ROW
    local combo
    combo=$(vx_drive children "$dialog" | awk '$2 == 1136 && $3 == "ComboBox" { print $1; exit }')
    vx_drive message "$combo" 0x14E "$1" >/dev/null # CB_SETCURSEL
    vx_drive post "$dialog" $((1136 + (9 << 16))) "$combo" >/dev/null # CBN_SELENDOK
}
finish_save() {  # NAME
    vx_drive set-text "$dialog" 1148 "$(vx_dos_path "$VX_DATA/$1")" >/dev/null
    vx_drive press "$dialog" 1 >/dev/null
    vx_wait_file "$VX_DATA/$1"
}
author_focused() { [ "$(vx_drive focus "title=Metadata")" = "10206 Edit" ]; }

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null

vx_open_save_dialog $JPEG
dialog=$VX_SAVE_DIALOG
vx_drive press "$(panel)" 10102 >/dev/null
meta=$(vx_drive wait "title=Metadata") || vx_fail "no Metadata dialog"
vx_drive wait-enabled "title=Metadata,control=10206" >/dev/null || vx_fail "the Author field takes no input"
vx_redo vx_drive click "title=Metadata,control=10206" 20 8 -- author_focused ||
    vx_fail "a click does not put the focus in the Author field"
vx_drive clip-set-text "$author" >/dev/null || vx_fail "cannot fill the clipboard"
vx_drive input-keys 0x11+0x56 >/dev/null || vx_fail "cannot press Ctrl+V"
vx_expect_value "$author" "the pasted Author" vx_drive get-text "$meta" 10206
vx_drive press "$meta" 1 >/dev/null
vx_drive wait-gone "$meta" >/dev/null || vx_fail "the Metadata dialog stays"

choose_type $BMP
vx_expect_value "$dropped" "BMP limits with an Author" limits
choose_type $JPEG
vx_expect_value "" "JPEG limits with an Author" limits
finish_save t.jpg
comments=$(exiftool -a -s3 -Comment "$VX_DATA/t.jpg")
grep -qxF "Author: $author" <<<"$comments" || vx_fail "JPEG comments: '$comments'"

vx_open_save_dialog $PNG
dialog=$VX_SAVE_DIALOG
finish_save t.png
vx_expect_eq "$(exiftool -s3 -Author "$VX_DATA/t.png")" "$author" "PNG Author"
