# Paths longer than the viewer keeps (479 characters) are refused with an
# error box that names them, shortened, and says why: on the command line of
# a first and of a second instance, and dropped on the window. A folder of
# 453 characters pasted whole into the folder chooser's field takes a Copy.
# A Save dialog that cannot show the picture's name says so before it
# starts.
convert-im6.q16 -size 40x30 xc:teal -depth 8 "PNG24:$VX_DATA/a.png"

# deep_file LENGTH NAME: makes folders below $VX_DATA whose file NAME has a
# DOS path of LENGTH characters; prints its Unix path.
deep_file() {
    local folder=$VX_DATA/deep$1 dos room i
    mkdir -p "$folder"
    dos=$(vx_dos_path "$folder")
    room=$(($1 - ${#dos} - 1 - ${#2})) # for the folders, each with its backslash
    for ((i = 0; i < room / 101; i++)); do
        folder+=/$(printf 'f%.0s' $(seq 1 100))
    done
    ((room % 101 == 0)) || folder+=/$(printf 'g%.0s' $(seq 1 $((room % 101 - 1))) | head -c $((room % 101 - 1)))
    mkdir -p "$folder"
    cp "$VX_DATA/a.png" "$folder/$2"
    printf '%s\n' "$folder/$2"
}

long=$(deep_file 547 "long name.png")
dropped=$(deep_file 489 "dropped.png")
long_dos=$(vx_dos_path "$long")
dropped_dos=$(vx_dos_path "$dropped")
vx_expect_eq "${#long_dos} ${#dropped_dos}" "547 489" "lengths of the long paths"

# expect_refusal DOS: the error box names the path's end and its length.
expect_refusal() {
    vx_expect_box Error "Cannot open"$'\n'"${1:0:20}" "${1: -40}"$'\n\n' \
        "The path has ${#1} characters, more than the 479 that Vx can take."
}

vx_viewer_start "$long_dos"
expect_refusal "$long_dos"
vx_wait_title 'Vx*' >/dev/null

# A second instance hands its long path over and ends; the running one says.
status=0
vx_viewer_run "$long_dos" || status=$?
vx_expect_eq "$status" 0 "exit status of the second instance"
expect_refusal "$long_dos"
vx_expect_eq "$(vx_drive count class=Vx)" 1 "main windows after the long hand-over"

vx_drop "$dropped"
expect_refusal "$dropped_dos"
vx_viewer_close

# The folder chooser's field takes a long folder pasted whole: Copy goes
# there.
target=$(deep_file 459 "x.png")
target=${target%/x.png}
rm "$target/x.png"
target_dos=$(vx_dos_path "$target")
vx_expect_eq "${#target_dos}" 453 "length of the target folder"
vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
list=class=VxDcTl
vx_command "$CMD_LIST_WINDOW"
vx_drive wait-title "$list" 'Image 1/1 in *' >/dev/null || vx_fail "list title"
vx_drive message "$list" 0x201 8 $(((40 << 16) | 150)) >/dev/null # Ctrl-click: selected
vx_drive post "$list" 40722 >/dev/null
chooser=$(vx_drive wait 'title=Select folder') || vx_fail "no folder chooser"
read -r field field_id < <(vx_drive children "$chooser" | awk '$3 == "Edit" { print $1, $2; exit }')
[ -n "$field" ] || vx_fail "the chooser has no folder field"
vx_drive clip-set-text "$target_dos" >/dev/null
vx_drive send "$field" 0xB1 0 -1 >/dev/null # EM_SETSEL: all, replaced by
vx_drive send "$field" 0x302 0 0 >/dev/null  # WM_PASTE
vx_expect_value "$target_dos" "the pasted folder in the field" vx_drive get-text "$chooser" "$field_id"
vx_drive press "$chooser" 1 >/dev/null
vx_wait_file "$target/a.png"
vx_check_same "$target/a.png" "$VX_DATA/a.png" || vx_fail "the copy: $VX_WHY"
vx_viewer_close

# A picture whose name the Save dialog's name field cannot take, even below
# the deepest folder the dialog shows: a box names it and says why, then the
# dialog comes, empty.
base=$(vx_dos_path "$VX_DATA")
((${#base} < 170)) || vx_skip "the case's folder is too deep for the dialog's folders"
shallow=$(printf 'h%.0s' $(seq $((175 - ${#base}))))
deep=$(printf 'k%.0s' {1..254})
mkdir -p "$VX_DATA/$shallow/$deep"
cp "$VX_DATA/a.png" "$VX_DATA/$shallow/$deep/long12.png"
start=$(vx_dos_path "$VX_DATA/$shallow/$deep/long12.png")
vx_viewer_start "$start"
vx_wait_title 'long12.png *' >/dev/null
vx_mark
vx_command "$CMD_SAVE_IMAGE"
vx_expect_box Warning "The dialog cannot show the name"$'\n'"${start:0:20}" "k\\long12"
dialog=$(vx_drive wait "title=Save image file") || vx_fail "no Save dialog after the box"
vx_cancel_dialog "$dialog" "Save dialog"
vx_viewer_close
