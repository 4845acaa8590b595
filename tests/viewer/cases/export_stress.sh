# Exports under load: while a thumbnail sheet or a gallery is written, the
# List window is sent sort, thumbnail-size, selection and reread commands
# (ignored while the export runs) and the main window pages and, every third
# round, rereads the folder (which waits for the export's end).
# (The sheet joins the list once it is there.) After 30 rounds the viewer
# still answers, every sheet or page left behind is whole, most rounds left
# one, and the viewer closes normally.
dir="$VX_DATA/many"
mkdir -p "$dir"
convert-im6.q16 -size 1600x1200 plasma:fractal -quality 85 "$dir/p00.jpg"
for ((i = 1; i < 40; i++)); do
    cp "$dir/p00.jpg" "$dir/p$(printf %02d "$i").jpg"
done
list=class=VxDcTl
sheet="$dir/Vx_Thumbnails.png"
page="$dir/Vx HTML Gallery/Thumbnails.html"

# A round removes the last round's sheet while the list keeps its entry
# until a reread, so paging may reach a file that is gone, and a gallery may
# list it: the viewer says so in an error box (the file, or the gallery's
# files left out), which holds up paging until it is closed.
gallery_error="Failed to create thumbnail, left out of the gallery:"
file_error="File: $(vx_dos_path "$sheet")"

# Whether an error text was drawn since the mark; the start of the newest in
# KIND. A box draws its text before it is counted and again with each paint,
# and the one before it has gone, so the newest is the text of the box shown.
newest_error() {
    local text
    KIND=""
    while IFS= read -r -d '' text; do
        case $text in
            "$gallery_error"*) KIND=$gallery_error ;;
            "$file_error"*) KIND=$file_error ;;
        esac
    done < <(vx_box_texts)
    [ -n "$KIND" ]
}

# Closes the box by the kind its text shows. The next mark is where the log
# stood before the press: a box that comes at once after this one draws its
# text after it.
close_sheet_error() {
    [ "$(vx_drive count 'title=Vx Error')" = 0 ] && return
    local before
    if ! vx_until newest_error; then
        vx_show_box_texts
        vx_fail "a 'Vx Error' box shows neither '$gallery_error' nor '$file_error'"
    fi
    before=$(vx_trace_end)
    vx_expect_box Error "$KIND"
    vx_mark_at "$before"
}

# The export's dialog, asked for again until it is there (in DIALOG).
export_dialog() {
    vx_other_window "title=$title" || return 1
    dialog=$VX_OTHER
}
ask_export() {
    vx_drive post "$list" 40730 >/dev/null
    vx_drive post "$list" "$id" >/dev/null
}

# The first image, asked for again while a reread lists the folder.
ask_first() {
    close_sheet_error
    vx_drive post class=Vx "$CMD_FIRST_IMAGE" >/dev/null
}

vx_viewer_start "$(vx_dos_path "$dir/p00.jpg")"
vx_wait_title 'p00.jpg *' >/dev/null
vx_command "$CMD_LIST_WINDOW"
vx_drive wait "$list" >/dev/null || vx_fail "no List window"

written=0
for ((round = 0; round < 30; round++)); do
    vx_drive wait-title "$list" 'Image */4? in *' >/dev/null ||
        vx_fail "round $round: the list did not come back: $(vx_drive title "$list")"
    rm -rf "$sheet" "$dir/Vx HTML Gallery"
    if ((round % 2 == 0)); then id=40725 title='Create Thumbnail Sheet'; else id=40726 title='Create HTML'; fi
    # A reread asked for while the last export ran starts once that export
    # has stopped, maybe after the list's title was seen, and its scan
    # closes a dialog opened meanwhile: the command goes again (while the
    # dialog is open it does nothing).
    vx_redo ask_export -- export_dialog || vx_fail "round $round: no '$title' dialog"
    # OK starts the export once the thumbnails are there again after the
    # last reread; pressed earlier it does nothing, and on a fast machine
    # the next reread would come before the thumbnails every round.
    vx_drive wait-enabled "title=$title,control=1" >/dev/null 2>&1 || true
    vx_drive press "$dialog" 1 >/dev/null || true
    vx_drive post-rounds "$list" 1 2 40761 40774 40766 40772 40731 40720 >/dev/null || true
    ((round % 3 == 0)) && vx_drive post class=Vx "$CMD_REREAD_FOLDER" >/dev/null
    vx_drive post class=Vx "$CMD_NEXT_IMAGE" >/dev/null
    # An export that never started (the thumbnails were still loading when
    # OK came) is cancelled.
    if ! vx_drive --timeout 20 wait-gone "$dialog" >/dev/null 2>&1; then # absence: the export did not start
        vx_drive press "$dialog" 2 >/dev/null 2>&1 || true
        vx_drive wait-gone "$dialog" >/dev/null || vx_fail "round $round: '$title' hangs"
    fi
    if [ -e "$sheet" ]; then
        identify-im6.q16 "$sheet" >/dev/null 2>&1 || vx_fail "round $round: a broken sheet is left"
        written=$((written + 1))
    fi
    if [ -e "$page" ]; then
        tail -c 9 "$page" | grep -q '</html>' || vx_fail "round $round: a broken page is left"
        written=$((written + 1))
    fi
    close_sheet_error
done
[ "$written" -ge 10 ] || vx_fail "only $written of 30 rounds wrote their export"

vx_drive wait-title "$list" 'Image */4? in *' >/dev/null || vx_fail "list title"
vx_drive post "$list" 40760 >/dev/null
# The first image: refused silently while a reread still lists the folder.
vx_redo ask_first -- vx_title_is class=Vx 'p00.jpg *' ||
    vx_fail "the first image is not shown: main window '$(vx_drive title class=Vx)'," \
    "list '$(vx_drive title "$list")'," \
    "windows: $(for w in $(vx_drive list 'title~=*'); do printf "'%s' " "$(vx_drive title "$w")"; done)"
vx_viewer_close
