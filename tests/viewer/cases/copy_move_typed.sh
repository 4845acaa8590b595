# Copy and Move selected items take the folder typed into the chooser's
# "Folder:" field, not the one its tree shows; a typed folder that does not
# exist gets the "Invalid selection" box and the chooser stays open.
dir="$VX_DATA/album"
mkdir -p "$dir" "$VX_DATA/copies" "$VX_DATA/moved"
for name in a b c; do
    convert-im6.q16 -size 40x30 xc:teal -depth 8 "$dir/$name.png"
done
list=class=VxDcTl
chooser='title=Select folder'

# click ROW: a Ctrl-click in the middle of a row of 80 pixels.
click() {
    local y=$(($1 * 80 + 40))
    vx_drive message "$list" 0x201 8 $(((y << 16) | 150)) >/dev/null
}

# choose FOLDER: types the folder into the chooser's field and presses OK.
choose() {
    local window field
    window=$(vx_drive wait "$chooser") || vx_fail "no folder chooser"
    field=$(vx_drive children "$window" | awk '$3 == "Edit" && !found { print $2; found = 1 }')
    [ -n "$field" ] || vx_fail "the chooser has no folder field"
    vx_drive set-text "$window" "$field" "$1" >/dev/null
    vx_drive press "$window" 1 >/dev/null
}

vx_viewer_start "$(vx_dos_path "$dir/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_command "$CMD_LIST_WINDOW"
vx_drive wait-title "$list" 'Image 1/3 in *album' >/dev/null || vx_fail "list title"

click 1 # b.png
vx_drive post "$list" 40722 >/dev/null
choose "$(vx_dos_path "$VX_DATA/copies")"
vx_until vx_file_written "$VX_DATA/copies/b.png" || true
[ -e "$VX_DATA/copies/b.png" ] && [ -e "$dir/b.png" ] || vx_fail "b.png was not copied to the typed folder"
[ ! -e "$HOME/b.png" ] || vx_fail "b.png went to the home folder"

# A folder that does not exist: the box, then the chooser again.
vx_drive post "$list" 40723 >/dev/null
vx_mark
choose "$(vx_dos_path "$VX_DATA/nowhere")"
box=$(vx_drive wait 'title=Error') || vx_fail "no box for a folder that does not exist"
vx_until vx_text_drawn "Invalid selection"$'\n'"$(vx_dos_path "$VX_DATA/nowhere")" ||
    vx_fail "the box does not name the folder"
# Photographed once the box shows its face and its black text.
painted() {
    vx_check_pixel "$1" 2 2 "245 245 245" 8 || return 1
    local ink
    ink=$(convert-im6.q16 "$1" -fill white +opaque black -format '%[fx:int((1-mean)*w*h+0.5)]' info:)
    VX_WHY="$(basename "$1"): $ink pixels of text"
    ((ink > 100))
}
vx_expect_screen "$box" "$VX_OUT/invalid-selection.png" painted
vx_drive press "$box" 1 >/dev/null 2>&1 || vx_drive key "$box" 0x0D >/dev/null
vx_drive wait-gone 'title=Error' >/dev/null || vx_fail "the box stays"
[ -e "$dir/b.png" ] || vx_fail "b.png moved after the box"
choose "$(vx_dos_path "$VX_DATA/moved")"
vx_drive wait-title "$list" 'Image 1/2 in *' >/dev/null || vx_fail "list after move"
[ -e "$VX_DATA/moved/b.png" ] && [ ! -e "$dir/b.png" ] || vx_fail "b.png was not moved to the typed folder"
