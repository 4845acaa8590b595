# Opening a file lists its folder; next and previous page through the
# supported files by name (letter case ignored) and wrap around, first and
# last jump, and Del sends the shown file to the recycle bin and shows the
# entry that took its place. Files the library does not know are not listed.
# The slideshow pages on by itself; No to its question about an edit ends it.
dir="$VX_DATA/album"
mkdir -p "$dir/sub.png"
for spec in "A.png:red" "b.jpg:lime" "c.png:blue" "D.png:yellow"; do
    convert-im6.q16 -size 40x30 "xc:${spec#*:}" -depth 8 "$dir/${spec%%:*}"
done
printf 'notes\n' >"$dir/notes.txt"

vx_viewer_start "$(vx_dos_path "$dir/b.jpg")"
vx_wait_title 'b.jpg *' >/dev/null

# Paging is refused silently while the scan runs: repeat until it moves.
vx_redo vx_command "$CMD_NEXT_IMAGE" -- vx_title_is class=Vx 'c.png *' ||
    vx_fail "title: have '$(vx_drive title class=Vx)', want 'c.png *'"
vx_command "$CMD_NEXT_IMAGE" 'D.png *'
vx_command "$CMD_NEXT_IMAGE" 'A.png *'      # after the last comes the first
vx_command "$CMD_PREVIOUS_IMAGE" 'D.png *'      # and back
vx_command "$CMD_FIRST_IMAGE" 'A.png *'
vx_command "$CMD_LAST_IMAGE" 'D.png *'
vx_command "$CMD_PREVIOUS_IMAGE" 'c.png *'

# Del: the shell asks its own question; the follower becomes current.
vx_drive post class=Vx "$CMD_DELETE_FILE" >/dev/null
vx_drive wait 'title=Confirm file deletion' >/dev/null || vx_fail "no recycle question"
vx_drive press 'title=Confirm file deletion' 6 >/dev/null
vx_wait_title 'D.png *' >/dev/null
[ ! -e "$dir/c.png" ] || vx_fail "c.png is still in the folder"
[ -e "$HOME/.local/share/Trash/files/c.png" ] || vx_fail "c.png is not in the recycle bin"
vx_command "$CMD_NEXT_IMAGE" 'A.png *'
vx_command "$CMD_NEXT_IMAGE" 'b.jpg *'
vx_command "$CMD_NEXT_IMAGE" 'D.png *'      # c.png left the list

# The slideshow pages on by itself every five seconds and stops when asked.
vx_command "$CMD_SLIDESHOW"
vx_drive wait-title class=Vx 'A.png *' >/dev/null || vx_fail "the slideshow did not move on"
vx_command "$CMD_SLIDESHOW"
sleep 6 # absence: a stopped slideshow does not page on (it would every five seconds)
vx_wait_title 'A.png *' >/dev/null

# With an edit, the slideshow's next picture asks first; No keeps the picture
# and ends the slideshow, which would otherwise ask again at every tick.
vx_command "$CMD_INVERT"
vx_command "$CMD_SLIDESHOW"
vx_answer 7 "question before the slideshow discards the edit"
sleep 6 # absence: an ended slideshow asks no more (it would every five seconds)
[ -z "$(vx_drive list "title=Vx Confirmation" 2>/dev/null)" ] ||
    vx_fail "the slideshow asked again after No"
vx_wait_title 'A.png *' >/dev/null
