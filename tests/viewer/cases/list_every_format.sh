# The List window over a folder of one file of every format the viewer
# reads, metafiles among them (the library draws those through GDI, which
# only threads of the window system may call): the viewer stays up, every
# readable file shows a thumbnail and a file that does not load keeps an
# empty cell.
[ -x "$VX_ILTOOL" ] || vx_skip "no iltool"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir="$VX_DATA/every"
mkdir -p "$dir"

# One picture in every format: iltool writes those the library saves,
# ImageMagick the Sun raster, DDS and Photo CD files, Python the metafiles.
convert-im6.q16 -size 48x32 xc:red -fill blue -draw 'rectangle 0,0 23,15' -depth 8 \
    "PNG24:$VX_DATA/source.png"
for ext in bmp pcx png gif jpg jp2 jxr tif ppm tga sgi pgf webp hdr exr cin; do
    "$VX_ILTOOL" convert "$VX_DATA/source.png" "$dir/pic.$ext" 2>/dev/null ||
        vx_fail "iltool cannot write pic.$ext"
done
convert-im6.q16 "$VX_DATA/source.png" "SUN:$dir/pic.ras"
convert-im6.q16 "$VX_DATA/source.png" -define dds:compression=none "$dir/pic.dds"
convert-im6.q16 "$VX_DATA/source.png" "$dir/pic.pcd"
python3 "$here/../wine/make_boxes_emf.py" "$dir/pic.emf"
# A placeable Windows metafile: a red box on a 1000 x 500 frame.
python3 - "$dir/pic.wmf" <<'PY'
import struct, sys
def rec(fn, *words):
    return struct.pack("<IH", 3 + len(words), fn) + struct.pack("<%dh" % len(words), *words)
records = (rec(0x02FC, 0, 0x00FF, 0, 0)    # CreateBrushIndirect: solid, red
           + rec(0x012D, 0)                # SelectObject 0
           + rec(0x020B, 0, 0)             # SetWindowOrg
           + rec(0x020C, 500, 1000)        # SetWindowExt
           + rec(0x041B, 500, 1000, 0, 0)  # Rectangle
           + rec(0x0000))
header = struct.pack("<HHHIHIH", 1, 9, 0x300, 9 + len(records) // 2, 1, 7, 0)
placeable = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, 1000, 500, 1440, 0)
check = 0
for (w,) in struct.iter_unpack("<H", placeable[:20]):
    check ^= w
placeable = placeable[:20] + struct.pack("<H", check)
open(sys.argv[1], "wb").write(placeable + header + records)
PY
# What does not load keeps an empty cell.
printf 'plain text under an image name\n' >"$dir/text.png"
# The metafiles and the camera file of the shared corpus, where it is.
if [ -d "${VX_CORPUS:-}" ]; then
    for f in pillow-tests/drawing.wmf pillow-tests/drawing.emf \
        wmf-emf-samples/test_libuemf_ref.wmf raw-samples/colorchart.dng; do
        src=$(find "$VX_CORPUS/${f%%/*}" -name "${f#*/}" -print -quit 2>/dev/null)
        if [ -n "$src" ]; then cp "$src" "$dir/corpus_${f#*/}"; fi
    done
fi
unreadable=" text.png "

list=class=VxDcTl
names=()
while IFS= read -r name; do names+=("$name"); done < <(ls "$dir" | LC_ALL=C sort -f)
count=${#names[@]}

vx_viewer_start "$(vx_dos_path "$dir/pic.png")"
vx_wait_title 'pic.png *' >/dev/null
vx_command "$CMD_LIST_WINDOW"
vx_drive wait "$list" >/dev/null || vx_fail "no List window"
vx_drive wait-title "$list" "Image */$count in *every" >/dev/null || vx_fail "list title"
read -r _ _ _ _ _ _ _ client_height <<<"$(vx_drive rect "$list")"
visible=$(((client_height + 1) / 80))
((visible > 0)) || vx_fail "the List window shows no row"

# check_rows FILE FIRST: each visible row's thumbnail cell (80 x 80) holds
# a picture, or is empty (all of the cell's corner colour) for the files
# that do not load.
check_rows() {
    local file=$1 first=$2 i row top differ why=""
    for ((i = 0; i < visible && first + i < count; i++)); do
        [ -z "$why" ] || continue # the first row that fails is the one named
        row=$((first + i))
        top=$((i * 80))
        convert-im6.q16 "$file" -crop "80x80+0+$top" +repage "$VX_OUT/cell.png"
        convert-im6.q16 "$VX_OUT/cell.png" -fill "$(convert-im6.q16 "$VX_OUT/cell.png" \
            -format '%[pixel:p{1,1}]' info:)" -draw 'color 0,0 reset' "$VX_OUT/empty.png"
        differ=$(vx_count_differences "$VX_OUT/cell.png" "$VX_OUT/empty.png")
        if [[ $unreadable == *" ${names[row]} "* ]]; then
            [ "$differ" = 0 ] ||
                why=${why:-"${names[row]}: have a thumbnail ($differ pixels), want an empty cell"}
        else
            ((differ >= 100)) ||
                why=${why:-"${names[row]}: have $differ pixels of thumbnail, want a picture"}
        fi
    done
    VX_WHY=$why
    [ -z "$why" ]
}

for ((first = 0; first < count; first += visible)); do
    vx_drive message "$list" 0x115 $(((first << 16) | 5)) >/dev/null # WM_VSCROLL, thumb track
    top_row=$((first + visible > count ? (count > visible ? count - visible : 0) : first))
    vx_expect_screen "$list" "$VX_OUT/rows$first.png" check_rows "$top_row"
done
kill -0 "$VX_VIEWER_PID" 2>/dev/null || vx_fail "the viewer ended"
vx_viewer_close
