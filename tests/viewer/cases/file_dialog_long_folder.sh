# A picture in a folder whose path is longer than the file dialogs hold
# (about 390 characters), edited: every key and command that starts a file
# dialog shows one (Open, Save, Load and Save alpha, Import and Export
# actions, the List's Copy to a typed folder), the viewer lives on and the
# edit stays, on the screen as in the window list. Each dialog starts in the
# longest folder it holds with the rest of the path as the name, so Enter
# in the Save dialog writes over the picture after the question. Names that
# the file system takes are written, and a refused one says which and why.
# shellcheck source=../file_command_steps.sh
. "$(dirname "${BASH_SOURCE[0]}")/../file_command_steps.sh"
convert-im6.q16 -size 30x40 xc:red -size 30x40 xc:blue +append -alpha on "PNG32:$VX_DATA/a.png"
convert-im6.q16 "$VX_DATA/a.png" -flop "PNG32:$VX_DATA/mirrored.png"
# The picture's folder: 390 characters, its parent 200, wherever the case
# runs.
base=$(vx_dos_path "$VX_DATA")
((${#base} < 190)) || vx_skip "the case's folder is too deep for the long names"
d=$(printf 'D%.0s' $(seq $((199 - ${#base}))))
e=$(printf 'E%.0s' {1..189})
folder="$VX_DATA/$d/$e"
mkdir -p "$folder" "$VX_DATA/$d/F$e"
cp "$VX_DATA/a.png" "$folder/x.png"
long=$(printf 'n%.0s' {1..251})
PNG=2 # the save list's row

# mirrored_shown FILE: the photograph shows the mirrored picture, blue left
# of the middle and red right of it.
mirrored_shown() {
    local w h
    read -r w h <<<"$(convert-im6.q16 "$1" -format '%w %h' info:)"
    vx_check_pixel "$1" $((w / 4)) $((h / 2)) "0 0 255" 8 &&
        vx_check_pixel "$1" $((w * 3 / 4)) $((h / 2)) "255 0 0" 8
}

# still_edited SHOT: the viewer runs, its window's title is the picture's and
# the screen shows the edit.
still_edited() {
    vx_ended "$VX_VIEWER_PID" && vx_fail "$1: the viewer has ended"
    vx_wait_title 'x.png *' >/dev/null
    vx_expect_screen class=Vx "$VX_OUT/$1.png" mirrored_shown
}

# main_keys KEYS NAME: the keys pressed in the main window, made active first.
main_keys() {
    vx_drive activate class=Vx >/dev/null || vx_fail "cannot bring the main window up for $2"
    vx_drive input-keys "$1" >/dev/null || vx_fail "cannot press $2"
}

# name_field DIALOG: the text of the file dialog's name field, the edit in
# the combo box in the extended combo box (1148 all three).
name_field() {
    local combo
    combo=$(vx_drive children "$1" | awk '$2 == 1148 && $3 == "ComboBox" { print $1; exit }')
    [ -n "$combo" ] && vx_drive get-text "$combo" 1148
}

# dialog_from TITLE FIELD WHAT: the file dialog TITLE is up with FIELD in its
# name field; it is cancelled.
dialog_from() {
    local dialog
    dialog=$(vx_drive wait "title=$1") || vx_fail "no $1 dialog from $3"
    vx_expect_value "$2" "name field of $1 from $3" name_field "$dialog"
    vx_cancel_dialog "$dialog" "$1"
}

vx_viewer_start "$(vx_dos_path "$folder/x.png")"
vx_wait_title 'x.png *' >/dev/null

# The Open dialog starts in the parent; opened into the long folder by a
# double click, it reads out a folder cut short, so a bare name typed there
# is refused with the reason, and the whole path opens the file.
main_keys 0x11+0x4F Ctrl+O
dialog=$(vx_drive wait "title=Open image file") || vx_fail "no Open dialog"
vx_expect_value "$e\x.png" "name field of the first Open dialog" name_field "$dialog"
file_view() {
    vx_drive children "$dialog" | awk '$3 == "SysListView32" { print $1; exit }'
}
# The dialog shows another folder in a new view.
another_view() {
    local now
    now=$(file_view)
    [ -n "$now" ] && [ "$now" != "$view" ]
}
view=$(file_view)
printf 'click %s 30 8\n' "$view" "$view" >"$VX_OUT/double-click.steps"
vx_drive_script "$VX_OUT/double-click.steps" >/dev/null || vx_fail "cannot double-click"
vx_until another_view || vx_fail "the double click did not open the long folder"
vx_mark
vx_drive set-text "$dialog" 1148 x.png >/dev/null
vx_drive press "$dialog" 1 >/dev/null
vx_expect_box Error "x.png"$'\n'"This folder's path is too long"
vx_drive set-text "$dialog" 1148 "$(vx_dos_path "$folder/x.png")" >/dev/null
vx_drive press "$dialog" 1 >/dev/null
vx_drive wait-gone "$dialog" >/dev/null || vx_fail "the Open dialog stays"
vx_wait_title 'x.png *' >/dev/null
main_keys 0x4D M
vx_expect_copy mirrored.png "picture mirrored"
still_edited mirrored

# Ctrl+O, Yes to the question, the dialog, Cancel: the edit stays.
main_keys 0x11+0x4F Ctrl+O
vx_answer 6 "question before opening"
dialog_from "Open image file" "$e\\x.png" "Ctrl+O"
still_edited after-open

# F2 and F3, the other keys of Open and Save.
main_keys 0x71 F2
vx_answer 6 "question before opening by F2"
dialog_from "Open image file" "$e\\x.png" "F2"
main_keys 0x72 F3
dialog_from "Save image file" "$e\\x" "F3"
still_edited after-f2-f3

# Load alpha and Save alpha.
vx_command "$CMD_ALPHA_LOAD"
dialog_from "Open image file" "$e\\x.png" "Load alpha"
still_edited after-load-alpha
vx_command "$CMD_ALPHA_SAVE"
dialog_from "Save image file" "$e\\x" "Save alpha"
still_edited after-save-alpha

# Ctrl+S, PNG, Enter: the same file, after the question.
main_keys 0x11+0x53 Ctrl+S
dialog=$(vx_drive wait "title=Save image file") || vx_fail "no Save dialog from Ctrl+S"
vx_expect_value "$e\\x" "name field of the Save dialog" name_field "$dialog"
combo=$(vx_drive children "$dialog" | awk '$2 == 1136 && $3 == "ComboBox" { print $1; exit }')
vx_drive message "$combo" 0x14E $PNG >/dev/null # CB_SETCURSEL
vx_drive post "$dialog" $((1136 + (9 << 16))) "$combo" >/dev/null
vx_drive keys "$dialog" $'\n' >/dev/null || vx_fail "cannot press Enter in the Save dialog"
vx_answer 6 "question before replacing x.png"
vx_wait_file "$folder/x.png"
cmp_png() { [ "$(compare-im6.q16 -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
vx_until cmp_png "$folder/x.png" "$VX_DATA/mirrored.png" || vx_fail "x.png was not saved mirrored"
still_edited after-save

# Export actions: a long folder typed whole, then names of 251 letters
# (".vxa" makes 255 bytes), a path that the extension takes past 479, and a
# wildcard, each in a folder the dialog holds.
vx_command "$CMD_ACTIONS_WINDOW"
vx_drive wait "title=Actions" >/dev/null || vx_fail "no Actions window"
export_typed() {
    vx_drive post "title=Actions" "$CMD_EXPORT_FAVORITES" >/dev/null
    dialog=$(vx_drive wait "title=Export actions") || vx_fail "no Export actions dialog"
    vx_drive set-text "$dialog" 1148 "$1" >/dev/null
    vx_drive press "$dialog" 1 >/dev/null
}
export_typed "$(vx_dos_path "$folder/list")"
vx_wait_file "$folder/list.vxa"
vx_drive wait-gone "$dialog" >/dev/null || vx_fail "the Export actions dialog stays"
# The last list's folder is where the next starts.
vx_drive post "title=Actions" "$CMD_IMPORT_FAVORITES" >/dev/null
dialog_from "Import actions" "$e\\list.vxa" "Import actions"
vx_drive post "title=Actions" "$CMD_EXPORT_FAVORITES" >/dev/null
dialog_from "Export actions" "$e\\list.vxa" "Export actions"

export_typed "$(vx_dos_path "$VX_DATA/$long")"
vx_wait_file "$VX_DATA/$long.vxa"
vx_mark
nearly=$(vx_dos_path "$folder/")
nearly+=$(printf 'm%.0s' $(seq $((478 - ${#nearly}))))
export_typed "$nearly"
# (The trace of drawn texts keeps only the start of a text this long: the
# reasons are the native tests' to check.)
vx_expect_box Error "${nearly:0:250}"
vx_mark
vx_drive set-text "$dialog" 1148 "$(vx_dos_path "$folder/a*.vxa")" >/dev/null
vx_drive press "$dialog" 1 >/dev/null
wildcard=$(vx_dos_path "$folder/a*.vxa")
vx_expect_box Error "${wildcard:0:250}"
vx_cancel_dialog "$dialog" "Export actions"
[ -z "$(find "$folder" -name 'm*')" ] || vx_fail "a refused name was written"

# A list the system will not write (a folder it writes nothing into: we may
# run as root, whom a plain chmod does not stop) is named with the reason.
mkdir "$VX_DATA/fixed"
trap 'status=$?; chattr -i "$VX_DATA/fixed" 2>/dev/null; vx_wine_cleanup $status' EXIT
if chattr +i "$VX_DATA/fixed" 2>/dev/null; then
    vx_mark
    export_typed "$(vx_dos_path "$VX_DATA/fixed/list")"
    vx_expect_box Error "Cannot write the action list"$'\n'"$(vx_dos_path "$VX_DATA/fixed/list.vxa")"$'\n'"Access is denied."
fi
still_edited after-actions

# The List's Copy to a long folder typed into the chooser.
vx_command "$CMD_LIST_WINDOW"
vx_drive wait-title "$VX_LIST" "Image 1/1 in *$e*" >/dev/null || vx_fail "list title"
vx_drive post "$VX_LIST" 40730 >/dev/null # Select > all
vx_drive post "$VX_LIST" 40722 >/dev/null # Copy selected items
chooser=$(vx_drive wait 'title=Select folder') || vx_fail "no folder chooser"
field=$(vx_drive children "$chooser" | awk '$3 == "Edit" && !found { print $2; found = 1 }')
vx_drive set-text "$chooser" "$field" "$(vx_dos_path "$VX_DATA/$d/F$e")" >/dev/null
vx_drive press "$chooser" 1 >/dev/null
vx_until test -f "$VX_DATA/$d/F$e/x.png" || vx_fail "x.png was not copied to the typed folder"
still_edited after-copy

vx_viewer_close_discarding "question on exit after the edit"
