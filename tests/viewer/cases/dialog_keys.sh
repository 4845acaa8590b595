# Every key of the main window's accelerators, typed on the keyboard into a
# field of each modeless dialog (a tool dialog, the page navigator, the List
# window's "Create Thumbnail Sheet" and "Create HTML"), stays in the dialog:
# no window opens or closes, the main window keeps its title, place and
# picture, and no file of the folder moves. Left out are the dialogs' own
# keys: Enter (their OK button), F10 and the Apps key (menus).
dir="$VX_DATA/album"
mkdir -p "$dir"
for spec in "a.png:red" "b.png:lime" "c.png:blue"; do
    convert-im6.q16 -size 60x40 "xc:${spec#*:}" -depth 8 "$dir/${spec%%:*}"
done
convert-im6.q16 -size 60x40 xc:red xc:lime xc:blue xc:yellow xc:white "$dir/d.tif"
cp "$dir/a.png" "$VX_DATA/a.png"
list=class=VxDcTl

CTRL=0x11 SHIFT=0x10 ALT=0x12
keys=(
    $CTRL+0x4F 0x71 $CTRL+0x53 0x72 $CTRL+0x43 $CTRL+0x56 $CTRL+0x50 0x22 0x21 0x24 0x23
    $CTRL+0x2D 0x73 0x2E 0x6A $CTRL+0x42 0x4D $SHIFT+0x4D 0x58 $CTRL+0x58 $SHIFT+0x58 0x50
    0x54 0x43 0x47 0x52 0x4F 0x45 0x53 0x57 0x31 0x32 0x33 $CTRL+0x57 $CTRL+0x49 $CTRL+0x4D
    $CTRL+0x54 0x77 0x42 $CTRL+0x44 $SHIFT+0x44 0x74 0x75 0x76 $ALT+0x4F $ALT+0x44 $ALT+0x4B
    0x7A 0x20 0x7B 0x41 0x49 0x48 0x4C 0x70 $ALT+0x70 0x60 0x6B 0x6D $CTRL+0x46 $CTRL+0x60
    $CTRL+0x6B $CTRL+0x6D 0x26 0x28 0x25 0x27 0x46
)
# The visible windows with a title (tooltips come and go by themselves).
windows() { vx_drive list 'title~=?*'; }
# expect_windows BEFORE WHAT: the same windows as BEFORE; a failure names them
# with their titles (a window gone has none left).
expect_windows() {
    local now window described=()
    now=$(windows)
    [ "$now" = "$1" ] && return 0
    for window in $now; do described+=("$window \"$(vx_drive title "$window" 2>/dev/null)\"")
    done
    vx_fail "$2: have ${described[*]}, before $(echo $1)"
}
main_state() { echo "$(vx_drive title class=Vx) / $(vx_drive rect class=Vx)"; }

# click_field SEL FIELD WHAT: clicks into the edit FIELD (a path A/B) of the
# dialog and waits until the edit has the focus: the click is system input
# too, and a key that overtook it would go to the control focused before.
click_field() {
    vx_drive activate "$1" >/dev/null || vx_fail "cannot activate the $3"
    vx_drive click "$1,control=$2" 4 4 >/dev/null || vx_fail "cannot click into the $3's field"
    vx_expect_value "${2##*/} Edit" "the focus after the click into the $3's field" vx_drive focus "$1"
}

# type_keys SEL FIELD WHAT: clicks into the field, types every key, then
# End, six backspaces and 4 2: once the field shows 42, every key before has
# been handled.
type_keys() {
    local before_windows before_main
    click_field "$@"
    before_windows=$(windows)
    before_main=$(main_state)
    vx_drive input-keys "${keys[@]}" 0x23 8 8 8 8 8 8 0x34 0x32 >/dev/null ||
        vx_fail "cannot type into the $3"
    vx_expect_value 42 "the $3's field after the keys" vx_drive get-text "$1" "$2"
    expect_windows "$before_windows" "windows after the keys in the $3"
    vx_expect_eq "$(main_state)" "$before_main" "main window after the keys in the $3"
}

vx_viewer_start "$(vx_dos_path "$dir/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_command "$CMD_LIST_WINDOW"
vx_drive wait-title "$list" 'Image 1/4 in *album' >/dev/null || vx_fail "no List window"

for export in "40725:Create Thumbnail Sheet" "40726:Create HTML"; do
    vx_drive post "$list" "${export%%:*}" >/dev/null
    dialog="title=${export#*:}"
    vx_drive wait "$dialog" >/dev/null || vx_fail "no '${export#*:}' dialog"
    type_keys "$dialog" 1010/1020 "'${export#*:}' dialog"
    vx_cancel_dialog "$dialog" "'${export#*:}' dialog"
done

vx_command "$CMD_EXPAND"
dialog="title=Expand"
vx_drive wait "$dialog" >/dev/null || vx_fail "no Expand dialog"
type_keys "$dialog" 1020/1030 "Expand dialog"
vx_cancel_dialog "$dialog" "Expand dialog"
vx_expect_copy a.png "picture after the keys"

# The page navigator's field pages the file itself: its keys must leave the
# picture's file and window alone all the same.
vx_command "$CMD_WARNING_MESSAGES" # off: ImageMagick's TIFF pages carry warnings
vx_command "$CMD_NEXT_IMAGE" 'b.png *'
vx_command "$CMD_LAST_IMAGE" 'd.tif *'
nav="title=Multipage Image"
vx_drive wait "$nav" >/dev/null || vx_fail "no page navigator"
click_field "$nav" 1242/1252 "page navigator"
before_windows=$(windows)
vx_drive input-keys "${keys[@]}" 0x23 8 8 8 8 8 8 0x32 >/dev/null || vx_fail "cannot type into the navigator"
vx_wait_title 'd.tif (page 2 of 5)*' >/dev/null
expect_windows "$before_windows" "windows after the keys in the page navigator"
vx_expect_eq "$(cd "$dir" && ls | tr '\n' ' ')" "a.png b.png c.png d.tif " "files of the folder"
