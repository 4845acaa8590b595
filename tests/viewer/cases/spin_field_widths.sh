# Every spin field of the tool dialogs shows the whole of its longest value:
# on a 4000 x 3000 picture (so that sizes and offsets take five digits) each
# field is set to its minimum (Page Down) and its maximum (Page Up), as the
# user does, and its edit's text must start and end inside the edit. The
# Write Text anchor offsets (-99999) are also typed, and a shot taken.
convert-im6.q16 -size 4000x3000 xc:gray -depth 8 "PNG24:$VX_DATA/a.png"

# whole DIALOG EDIT WHAT: the first character starts inside the edit and the
# last one (a digit, at least 5 pixels wide) ends inside it.
whole() {
    vx_until text_inside "$1" "$2" || vx_fail "$3: $VX_WHY"
}
text_inside() {  # DIALOG EDIT
    local text n first last width
    text=$(vx_drive get-text "$1" "$2")
    n=${#text}
    first=$(vx_drive send "$1,control=$2" 0xD6 0)        # EM_POSFROMCHAR
    last=$(vx_drive send "$1,control=$2" 0xD6 $((n - 1)))
    read -r _ _ _ _ _ _ width _ <<<"$(vx_drive rect "$1,control=$2")"
    first=$((first & 0xFFFF))
    last=$((last & 0xFFFF))
    VX_WHY="'$text' starts at x $((first >= 0x8000 ? first - 0x10000 : first)), its last digit at $last, in an edit $width wide"
    ((first < 0x8000 && last < 0x8000 && last + 5 <= width))
}

# settled DIALOG WHAT: once nothing happens, no edit of the dialog's spin
# fields is repainted again and again (an edit whose margins were fitted
# anew in each of its erasures asked itself for the next one, for ever).
# Repaints are read from Wine's trace of RedrawWindow (the win channel).
settled() {
    local handle count edits
    edits=$(vx_drive children "$1" | awk '$3 == "Edit" { print $1 }')
    declare -A before=()
    for handle in $edits; do
        before[$handle]=$(vx_trace_count ":trace:win:NtUserRedrawWindow $handle ")
    done
    sleep 0.5 # absence: no edit repaints itself while nothing happens
    for handle in $edits; do
        count=$(($(vx_trace_count ":trace:win:NtUserRedrawWindow $handle ") - ${before[$handle]}))
        ((count <= 2)) || vx_fail "$2: an edit repainted $count times in half a second of nothing"
    done
}

VX_EXTRA_DEBUG=trace+win vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
for entry in "$CMD_TONEMAPPING:Tonemapping" "$CMD_COLOR_FILTER:Color Filter" \
    "$CMD_GAUSS_FILTER:Gauss Filter" "$CMD_RESAMPLE:Resample" "$CMD_CROP:Crop" \
    "$CMD_EXPAND:Expand" "$CMD_SHIFT:Shift" "$CMD_AFFINE:Affine Projection" \
    "$CMD_PERSPECTIVE:Perspective Projection" "$CMD_PROJECTION_3D:3D Projection" \
    "$CMD_WRITE_TEXT:Write Text"; do
    command=${entry%%:*}
    caption=${entry#*:}
    vx_command "$command"
    dialog="title=$caption"
    vx_drive wait "$dialog" >/dev/null || vx_fail "no $caption dialog"
    # A spin field is a control whose edit's id is its own plus 10.
    fields=$(vx_drive children "$dialog" | awk '
        $3 == "VxCtrl" { ctrl[$2] = 1 } $3 == "Edit" { edit[$2] = 1 }
        END { for (id in edit) if (ctrl[id - 10]) print id }')
    for edit in $fields; do
        field=$((edit - 10))
        # Fields the dialog hides in its present mode are left out.
        visible=$(vx_drive visible "$dialog,control=$field") || vx_fail "$caption: no field $field"
        [ "$visible" = 1 ] || continue
        for key in 0x22 0x21; do # Page Down: minimum; Page Up: maximum
            vx_drive key "$dialog,control=$field/$edit" "$key" >/dev/null ||
                vx_fail "$caption: no field $field"
            whole "$dialog" "$field/$edit" "$caption field $field after key $key"
        done
    done
    if [ "$caption" = "Write Text" ]; then
        vx_type_field "$dialog" 1040 -99999
        vx_type_field "$dialog" 1041 99999
        whole "$dialog" 1040/1050 "typed anchor offset x"
        whole "$dialog" 1041/1051 "typed anchor offset y"
        vx_shot "$dialog" "$VX_OUT/write_text.png"
    fi
    settled "$dialog" "$caption"
    vx_cancel_dialog "$dialog" "$caption dialog"
done
vx_viewer_close
