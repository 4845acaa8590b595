# The HTML gallery of a.jpg, a.png and a.tif (one stem, as a RAW file and
# its JPEG have) writes a thumbnail for each, each its own picture made
# small, and each cell of the page links its picture's.
dir="$VX_DATA/album"
mkdir -p "$dir"
convert-im6.q16 -size 160x120 xc:red -quality 95 "$dir/a.jpg"
convert-im6.q16 -size 100x100 xc:lime -depth 8 "PNG24:$dir/a.png"
convert-im6.q16 -size 90x160 xc:blue -depth 8 "$dir/a.tif"

list=class=VxDcTl
vx_viewer_start "$(vx_dos_path "$dir/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_command "$CMD_LIST_WINDOW"
vx_drive wait-title "$list" 'Image 2/3 in *album' >/dev/null || vx_fail "list title"
vx_drive post "$list" 40730 >/dev/null # select all
vx_drive post "$list" 40726 >/dev/null
dialog=$(vx_drive wait "title=Create HTML") || vx_fail "no gallery dialog"
# OK does nothing until the thumbnails are loaded.
press_ok() { vx_drive press "$dialog" 1 >/dev/null 2>&1; }
vx_redo press_ok -- vx_gone "$dialog" || vx_fail "the gallery dialog stays open"

gallery="$dir/Vx HTML Gallery"
page="$gallery/Thumbnails.html"
vx_until test -s "$page" || vx_fail "no gallery page"
vx_expect_eq "$(cd "$gallery/Thumbnails" && LC_ALL=C ls | tr '\n' ' ')" \
    "a.jpg.png a.png.png a.tif.png " "thumbnails"
for picture in a.jpg a.png a.tif; do
    thumb="$gallery/Thumbnails/$picture.png"
    size=$(identify-im6.q16 -format '%wx%h' "$thumb")
    convert-im6.q16 "$dir/$picture" -resize "$size!" -depth 8 "PNG24:$VX_OUT/$picture-small.png"
    n=$(compare-im6.q16 -metric AE -fuzz 3% "$thumb" "$VX_OUT/$picture-small.png" null: 2>&1) || true
    vx_expect_eq "$n" 0 "pixels of $picture's thumbnail ($size) unlike its picture"
    # The cell that links the picture shows its thumbnail.
    grep -A1 -F "<a href=\"Images\\$picture\">" "$page" | grep -qF "src=\"Thumbnails\\$picture.png\"" ||
        vx_fail "the cell of $picture does not show its thumbnail"
done
