# The thumbnail sheet and the HTML gallery of the List window's selection:
# the sheet has the layout's size, the background, frames, pictures and
# texts; the gallery holds a page that names every file, one thumbnail per
# file and an empty "Images" folder. An export that cannot write reports it
# and leaves no file behind. A sheet written joins the List.
dir="$VX_DATA/album"
mkdir -p "$dir"
convert-im6.q16 -size 160x120 xc:red -depth 8 "$dir/a.png"         # 64 x 48
convert-im6.q16 -size 120x160 xc:lime -depth 8 "$dir/b & c.png"    # 48 x 64
convert-im6.q16 -size 100x100 xc:blue -depth 8 "$dir/d#1.jpg"      # 64 x 64

list=class=VxDcTl
vx_viewer_start "$(vx_dos_path "$dir/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_command "$CMD_LIST_WINDOW"
vx_drive wait "$list" >/dev/null || vx_fail "no List window"
vx_drive wait-title "$list" 'Image 1/3 in *album' >/dev/null || vx_fail "list title"

# run_export ID TITLE: selects every entry, opens the dialog, presses OK
# (which does nothing until the thumbnails are loaded) and waits until the
# worker has closed the dialog.
run_export() {
    vx_drive post "$list" 40730 >/dev/null
    vx_drive post "$list" "$1" >/dev/null
    dialog=$(vx_drive wait "title=$2") || vx_fail "no '$2' dialog"
    vx_redo press_ok -- vx_gone "$dialog" || vx_fail "'$2' stays open"
}
press_ok() { vx_drive press "$dialog" 1 >/dev/null 2>&1; }

# The sheet: 8 columns, spacing 24, frame 1, thumbnails of 64, three text
# lines: cells 90 wide and 90 + 3 x 14 + 1 = 133 high.
run_export 40725 'Create Thumbnail Sheet'
sheet="$dir/Vx_Thumbnails.png"
[ -f "$sheet" ] || vx_fail "no sheet was written"
cp "$sheet" "$VX_OUT/sheet.png"
vx_check_size "$sheet" 744x157 || vx_fail "$VX_WHY"
check() { vx_check_pixel "$sheet" "$@" || vx_fail "$VX_WHY"; }
check 2 2 "0 0 187"            # background: blue 0.5, linear light
check 24 31 "255 255 255"      # the frame above the landscape picture
check 56 56 "255 0 0"          # a.png
check 114 56 "0 0 187"         # beside the portrait picture of b & c.png
check 146 56 "0 255 0" 8
check 236 56 "0 0 255" 8       # d#1.jpg
check 400 56 "0 0 187"         # empty cells
yellow=$(convert-im6.q16 "$sheet" -crop 90x42+11+91 +repage -fuzz 25% -fill black +opaque yellow \
    -fill white -opaque yellow -format '%[fx:int(mean*w*h+0.5)]' info:)
[ "$yellow" -gt 20 ] || vx_fail "no yellow text under the first cell ($yellow pixels)"
# The sheet written into the listed folder joins the List, as a saved
# picture does (and the gallery below shows it too).
vx_drive wait-title "$list" 'Image 1/4 in *album' >/dev/null || vx_fail "the sheet is not listed"

# The gallery.
run_export 40726 'Create HTML'
gallery="$dir/Vx HTML Gallery"
page="$gallery/Thumbnails.html"
[ -f "$page" ] || vx_fail "no gallery page"
[ -d "$gallery/Images" ] && [ -z "$(ls -A "$gallery/Images")" ] || vx_fail "no empty Images folder"
for name in 'a.png' 'b &amp; c.png' 'd#1.jpg'; do
    grep -qF "    $name<br />" "$page" || vx_fail "the page does not name $name"
done
grep -qF 'src="Thumbnails\d%231.png"' "$page" || vx_fail "the link to d#1's thumbnail is not escaped"
grep -qF 'color: #FFFF00; background-color: #0000BB;' "$page" || vx_fail "page colours"
[ "$(ls "$gallery/Thumbnails" | wc -l)" = 4 ] || vx_fail "want four thumbnails"
vx_check_size "$gallery/Thumbnails/a.png" 64x48 || vx_fail "$VX_WHY"
vx_check_size "$gallery/Thumbnails/b & c.png" 48x64 || vx_fail "$VX_WHY"
vx_check_pixel "$gallery/Thumbnails/d#1.png" 30 30 "0 0 255" 8 || vx_fail "$VX_WHY"

# Exports that cannot write: a folder in the sheet's place, a file in the
# gallery's. Each reports, and no file is left behind.
rm -rf "$sheet" "$gallery"
mkdir "$sheet"
touch "$gallery"
vx_mark
run_export 40725 'Create Thumbnail Sheet'
vx_expect_box Error 'Failed to create thumbnail sheet'
[ -d "$sheet" ] && [ -z "$(ls -A "$sheet")" ] || vx_fail "the failed sheet left something"
vx_mark
run_export 40726 'Create HTML'
vx_expect_box Error 'Failed to create directories'
[ -f "$gallery" ] && [ ! -s "$gallery" ] || vx_fail "the failed gallery left something"
ls "$dir" >"$VX_OUT/left.txt"
[ "$(ls "$dir" | wc -l)" = 5 ] || vx_fail "files were left: $(tr '\n' ' ' <"$VX_OUT/left.txt")"

# Long names and both date lines. Names too long for their cells are cut
# with an ellipsis inside them, and the texts of neighbouring columns keep a
# gap: the cells of "aa ..." and "ab ..." (the second and the third) meet at
# x 191, and their name lines (y 91 to 105) reach it from both sides. Each
# date line shows its own date: a.png was modified in 2020.
rmdir "$sheet"
convert-im6.q16 -size 80x80 xc:gray -depth 8 "$dir/aa picture whose name is rather long.png"
convert-im6.q16 -size 80x80 xc:gray -depth 8 "$dir/ab picture whose name is rather long.png"
touch -d "2020-01-02 03:04:05" "$dir/a.png"
vx_drive post class=Vx 40024 >/dev/null # Reread directory
vx_drive wait-title "$list" 'Image 1/5 in *album' >/dev/null || vx_fail "the long names are not listed"
vx_mark
vx_drive post "$list" 40730 >/dev/null
vx_drive post "$list" 40725 >/dev/null
dialog="title=Create Thumbnail Sheet"
vx_drive wait "$dialog" >/dev/null || vx_fail "no sheet dialog"
vx_drive key "$dialog,control=1033" 0x20 >/dev/null # Space: "show time created" on
vx_drive key "$dialog,control=1034" 0x20 >/dev/null # Space: "show time modified" on
vx_redo press_ok -- vx_gone "$dialog" || vx_fail "the sheet dialog stays open"
[ -f "$sheet" ] || vx_fail "no sheet with dates was written"
cp "$sheet" "$VX_OUT/sheet-dates.png"
vx_check_size "$sheet" 744x185 || vx_fail "$VX_WHY"
# The 4 columns before the third cell's text (x 189 to 192) stay clear,
# and the names come up to them from both sides (ink within 8 pixels).
blank() {  # X0 X1: no ink in those columns of the name lines
    [[ $(vx_ink_gaps "$sheet" "$1" "$2" 91 105) == *"| $(($2 - $1)) $(($2 - $1))" ]]
}
blank 189 193 ||
    vx_fail "the names of neighbouring columns run together: $(vx_ink_gaps "$sheet" 181 201 91 105)"
! blank 181 189 && ! blank 193 201 || vx_fail "the long names do not reach their cells' edges"
# The first cell's date lines, as drawn: labels and times do not fit the
# cells of this size, the dates alone do, created above modified.
texts=$(vx_box_texts | tr '\0' '\n')
dates=$({ grep -E -m2 '^[0-9]{1,2}/[0-9]{1,2}/[0-9]{4}$' <<<"$texts" || true; } | tr '\n' ' ')
[[ $dates == *" "*2020" " && $dates != *2020*" "*" " ]] ||
    vx_fail "the date lines do not show their own dates whole: '$dates' in $(tr '\n' '|' <<<"$texts")"
