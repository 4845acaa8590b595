# The HTML gallery of a folder holding a file it cannot read goes on past
# it: the page and the other thumbnails are written, the broken file's cell
# stays empty, and one box at the end names it.
dir="$VX_DATA/album"
mkdir -p "$dir"
convert-im6.q16 -size 160x120 xc:red -depth 8 "$dir/a.png"
head -c 600 /dev/urandom >"$dir/b.png"
convert-im6.q16 -size 100x100 xc:blue -depth 8 "$dir/c.png"

list=class=VxDcTl
vx_viewer_start "$(vx_dos_path "$dir/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_command "$CMD_LIST_WINDOW"
vx_drive wait-title "$list" 'Image 1/3 in *album' >/dev/null || vx_fail "list title"

vx_drive post "$list" 40730 >/dev/null # select all
vx_drive post "$list" 40726 >/dev/null
dialog=$(vx_drive wait "title=Create HTML") || vx_fail "no gallery dialog"
vx_mark
# OK does nothing until the thumbnails are loaded.
press_ok() { vx_drive press "$dialog" 1 >/dev/null 2>&1; }
vx_redo press_ok -- vx_gone "$dialog" || vx_fail "the gallery dialog stays open"
box=$(vx_drive wait 'title=Vx Error') || vx_fail "no box naming the file left out"
vx_expect_screen "$box" "$VX_OUT/gallery-left-out.png" vx_check_style dark
vx_expect_box Error "Failed to create thumbnail" "b.png"
[[ $VX_BOX_TEXT != *a.png* && $VX_BOX_TEXT != *c.png* ]] || vx_fail "box names a written file: $VX_BOX_TEXT"
gallery="$dir/Vx HTML Gallery"
[ -f "$gallery/Thumbnails.html" ] || vx_fail "no gallery page"
vx_expect_eq "$(ls "$gallery/Thumbnails" | tr '\n' ' ')" "a.png c.png " "thumbnails"
grep -q 'Images\\c.png' "$gallery/Thumbnails.html" || vx_fail "the page has no cell for c.png"
! grep -q 'Images\\b.png' "$gallery/Thumbnails.html" || vx_fail "the page links the broken file"
