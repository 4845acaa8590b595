# shellcheck shell=bash
# Steps shared by the cases of the List window's file commands (Copy, Move
# and Delete selected items), sourced after viewer_env.sh.

VX_LIST=class=VxDcTl
# shellcheck disable=SC2034  # read by the cases
VX_OVERWRITE_QUESTION='title=Confirm file overwrite'

# vx_transfer COMMAND FOLDER: File > Copy (40722) or Move (40723) selected
# items, the folder (a Unix path) typed into the chooser's field over what it
# holds, then Enter. The field takes no more typing than it can show: keep
# FOLDER short.
vx_transfer() {
    local window field
    vx_drive post "$VX_LIST" "$1" >/dev/null
    window=$(vx_drive wait 'title=Select folder') || vx_fail "no folder chooser"
    field=$(vx_drive children "$window" | awk '$3 == "Edit" && !found { print $1; found = 1 }')
    [ -n "$field" ] || vx_fail "the chooser has no folder field"
    vx_drive send "$field" 0x201 1 $(((5 << 16) | 5)) >/dev/null &&
        vx_drive send "$field" 0x202 0 $(((5 << 16) | 5)) >/dev/null &&
        vx_drive send "$field" 0xB1 0 -1 >/dev/null || vx_fail "cannot click into the field"
    vx_drive keys "$window" "$(vx_dos_path "$2")"$'\n' >/dev/null || vx_fail "cannot type the folder"
}

# vx_wait_drawn SEL TEXT FILE: waits until the window SEL (a box) is up and
# the viewer has drawn a text holding TEXT since the mark, then photographs
# the box into FILE; prints the box.
vx_wait_drawn() {
    local box
    box=$(vx_drive wait "$1") || vx_fail "no window $1"
    if ! vx_until vx_text_drawn "$2"; then
        vx_show_box_texts
        vx_fail "$1 shows no text holding '$2'"
    fi
    vx_shot "$box" "$3"
    printf '%s\n' "$box"
}

# vx_answer_overwrite BOX BUTTON: presses the question's button (6 Yes,
# 10 Yes to all, 7 No, 2 Cancel) and waits for the box to go.
vx_answer_overwrite() {
    vx_drive press "$1" "$2" >/dev/null || vx_fail "cannot answer the question"
    vx_drive wait-gone "$1" >/dev/null || vx_fail "the question stays"
}

# vx_folded_letters: pairs of letters that Wine's file names take for one,
# from Wine's own case table (vxdrive case-pairs), one "UPPER LOWER" line
# each: Ș/ș, Ґ/ґ, Ә/ә, Ạ/ạ and Ａ/ａ, then the first pair of every block of
# 256 letters the table has.
vx_folded_letters() {
    local table pair
    table=$(vx_drive case-pairs) || vx_fail "no case table from Wine"
    local required=("0218 0219" "0490 0491" "04D8 04D9" "1EA0 1EA1" "FF21 FF41")
    for pair in "${required[@]}"; do
        grep -qx "$pair" <<<"$table" || vx_fail "Wine's case table has no pair $pair"
    done
    { printf '%s\n' "${required[@]}"; awk '!seen[substr($1, 1, 2)]++' <<<"$table"; } |
        awk '!seen[$0]++' |
        perl -CS -ane 'print chr(hex $F[0]), " ", chr(hex $F[1]), "\n"'
}

# vx_sums FOLDER...: "name checksum" of every file in the folders, sorted.
vx_sums() {
    local file
    for file in "$@"; do
        find "$file" -type f -exec md5sum {} + | awk '{ print $2, $1 }'
    done | LC_ALL=C sort
}
