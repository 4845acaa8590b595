# The question before the List opens another picture over an unsaved edit
# keeps the keyboard when the List is clicked again while it is up (a
# double click on the row), or the Info window: N and Escape answer no, and
# Enter answers yes, the List's picture opens.
convert-im6.q16 -size 300x200 xc:red "$VX_DATA/a.png"
convert-im6.q16 -size 300x200 xc:blue "$VX_DATA/b.png"
box_sel="title=Vx Confirmation"
VK_RETURN=0x0D VK_ESCAPE=0x1B VK_N=0x4E

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_command "$CMD_LIST_WINDOW"
list=$(vx_drive wait class=VxDcTl) || vx_fail "no List window"
vx_drive move "$list" 700 100 400 600 >/dev/null || vx_fail "cannot move the List"
vx_command "$CMD_INFO_WINDOW"
info=$(vx_drive wait "class=VxTool,title=Info") || vx_fail "no Info window"
vx_drive move "$info" 100 450 358 380 >/dev/null || vx_fail "cannot move the Info window"
vx_command "$CMD_MIRROR_LEFT_RIGHT"

# ask KEY WINDOW WANT_TITLE: clicks b.png's row, clicks WINDOW under the
# question, presses KEY.
ask() {
    local box
    vx_drive wait-enabled class=Vx >/dev/null || vx_fail "the main window takes no input"
    vx_drive click "$list" 150 120 >/dev/null || vx_fail "cannot click the List"
    box=$(vx_drive wait "$box_sel") || vx_fail "no question after a click on b.png's row"
    vx_drive click "$2" 150 120 >/dev/null || vx_fail "cannot click $2 under the question"
    vx_drive input-keys "$1" >/dev/null || vx_fail "cannot press $1"
    vx_drive wait-gone "$box" >/dev/null || vx_fail "key $1 did not answer the question"
    vx_wait_title "$3" >/dev/null
}
ask $VK_N "$list" 'a.png *'
ask $VK_ESCAPE "$info" 'a.png *'
ask $VK_N "$info" 'a.png *'
ask $VK_RETURN "$list" 'b.png *'
vx_viewer_close
