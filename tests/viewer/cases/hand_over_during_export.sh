# A running export holds the folder list as a save holds the picture: a
# file of another folder handed over while a sheet of 1,500 pictures is
# written waits for its end. The sheet is written whole (every row of cells),
# the export's dialog closes by itself, and only then the handed-over file
# opens and its folder is listed. A listing the user asks for meanwhile (a
# reread) waits too, and Delete in the main window says why it does nothing.
VX_VIEWER_LIFETIME=630
dir="$VX_DATA/many"
other="$VX_DATA/other"
mkdir -p "$dir" "$other"
convert-im6.q16 -size 40x30 -seed 3 plasma: -depth 8 "PNG24:$dir/p0000.png"
for ((i = 1; i < 1500; i++)); do
    cp "$dir/p0000.png" "$dir/p$(printf %04d "$i").png"
done
convert-im6.q16 -size 50x30 xc:teal -depth 8 "PNG24:$other/b.png"
list=class=VxDcTl
title='Create Thumbnail Sheet'
sheet="$dir/Vx_Thumbnails.png"

vx_viewer_start "$(vx_dos_path "$dir/p0000.png")"
vx_wait_title 'p0000.png *' >/dev/null
vx_command "$CMD_LIST_WINDOW"
vx_drive wait "$list" >/dev/null || vx_fail "no List window"
vx_drive wait-title "$list" 'Image 1/1500 in *many' >/dev/null || vx_fail "list title"

vx_drive post "$list" 40730 >/dev/null
vx_drive post "$list" 40725 >/dev/null
dialog=$(vx_drive wait "title=$title") || vx_fail "no '$title' dialog"
# OK starts the export once the thumbnails are loaded: it hides itself then.
press_ok() { vx_drive press "$dialog" 1 >/dev/null 2>&1; }
ok_hidden() { [ "$(vx_drive visible "title=$title,control=1" 2>/dev/null)" = 0 ]; }
vx_redo press_ok -- ok_hidden || vx_fail "the sheet's export does not start"

status=0
vx_viewer_run "$(vx_dos_path "$other/b.png")" || status=$?
vx_expect_eq "$status" 0 "exit status of the instance handing over b.png"
if [ "$(vx_drive count "title=$title")" = 0 ]; then
    [ -f "$sheet" ] || vx_fail "the handed-over file cancelled the export: no sheet"
    vx_skip "the sheet was written before the hand-over came"
fi
vx_mark
vx_drive post class=Vx "$CMD_DELETE_FILE" >/dev/null
vx_expect_box Information 'Cannot delete the file while the thumbnail sheet'
vx_drive post class=Vx "$CMD_REREAD_FOLDER" >/dev/null
if ! vx_title_is class=Vx 'p0000.png *'; then
    # The dialog closes only as the export ends: seen after the title, it was
    # there when b.png was shown. Gone, the export ended during the box's round
    # (the last cells are quick) and b.png opened in its turn.
    shown=$(vx_drive title class=Vx)
    [ "$(vx_drive count "title=$title")" = 0 ] && [ -f "$sheet" ] &&
        vx_skip "the sheet was written before the reread was checked"
    vx_fail "b.png opened during the export: $shown"
fi

vx_drive wait-gone "$dialog" >/dev/null || vx_fail "the export does not end"
[ -f "$sheet" ] || vx_fail "no sheet was written: the export was cancelled"
cp "$sheet" "$VX_OUT/sheet.png"
# ImageMagick's policy refuses pictures of more than 16,000 rows: netpbm
# decodes the sheet.
pngtopnm "$sheet" >"$VX_OUT/sheet.ppm" 2>/dev/null || vx_fail "the sheet does not decode"
ppm() {  # FILE [X Y]: "W H", or the pixel's "R G B"
    python3 - "$@" <<'EOF'
import sys
data = open(sys.argv[1], "rb").read()
fields, at = [], 0
while len(fields) < 4:
    while data[at:at + 1].isspace():
        at += 1
    end = at
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[at:end])
    at = end
at += 1
w, h = int(fields[1]), int(fields[2])
if len(sys.argv) == 2:
    print(w, h)
else:
    x, y = int(sys.argv[2]), int(sys.argv[3])
    print(*data[at + 3 * (y * w + x):at + 3 * (y * w + x) + 3])
EOF
}
# 8 columns of cells 90 wide, 188 rows of cells 133 high (three text lines).
vx_expect_eq "$(ppm "$VX_OUT/sheet.ppm")" "744 $((188 * 133 + 24))" "size of the sheet"
# The 1,500th picture is the fourth cell of the last row; the fifth is empty.
last=$((56 + 187 * 133))
[ "$(ppm "$VX_OUT/sheet.ppm" 326 "$last")" != "0 0 187" ] || vx_fail "the last cell holds no picture"
vx_expect_eq "$(ppm "$VX_OUT/sheet.ppm" 416 "$last")" "0 0 187" "the pixel beside the last cell"
vx_wait_title 'b.png *' >/dev/null
vx_drive wait-title "$list" 'Image 1/1 in *other' >/dev/null ||
    vx_fail "the folder of b.png is not listed: $(vx_drive title "$list")"
vx_expect_copy other/b.png "the file handed over during the export"
vx_viewer_close
[ -f "$dir/p0000.png" ] || vx_fail "Delete during the export removed p0000.png"
