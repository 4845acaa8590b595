# A tool dialog's action menu (Gauss Filter) opens from the keyboard with
# F10, which comes as a system key (Shift+F10 comes as the same message), and
# with the Apps key; with the right button on the controls' background, on a
# slider and on a radio button. A right click on a button of the button bar
# opens none. The menu opened by F10 is photographed. The Actions window opens
# its options menu by the same keys pressed in its lists.
. "$(dirname "${BASH_SOURCE[0]}")/../tool_dialogs.sh"
convert-im6.q16 -size 120x80 -seed 7 plasma: -depth 8 "PNG24:$VX_DATA/a.png"
dialog="title=Gauss Filter"
VK_F10=0x79 VK_APPS=0x5D
WM_SYSKEYDOWN=0x104 WM_SYSKEYUP=0x105 WM_RBUTTONDOWN=0x204 WM_RBUTTONUP=0x205
at() { echo $((($2 << 16) | $1)); } # X Y as a mouse LPARAM

menu_opens() {  # WHAT [SHOT]: a popup menu comes; it is closed with Escape
    local menu
    menu=$(vx_drive wait 'class=#32768') || vx_fail "no action menu by $1"
    [ $# -lt 2 ] || vx_shot "$menu" "$2"
    vx_close_menus "menu by $1"
}
right_click() {  # SEL X Y
    vx_drive message "$1" $WM_RBUTTONDOWN 2 "$(at "$2" "$3")" >/dev/null &&
        vx_drive message "$1" $WM_RBUTTONUP 0 "$(at "$2" "$3")" >/dev/null ||
        vx_fail "cannot right-click $1"
}

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_command "$CMD_GAUSS_FILTER"
vx_drive wait "$dialog" >/dev/null || vx_fail "no Gauss Filter dialog"
vx_drive activate "$dialog" >/dev/null || vx_fail "cannot activate the dialog"
slider="$dialog,control=1011"

vx_drive message "$slider" $WM_SYSKEYDOWN $VK_F10 $((1 | (0x44 << 16))) >/dev/null
vx_drive message "$slider" $WM_SYSKEYUP $VK_F10 $((1 | (0x44 << 16) | 0xC0000000)) >/dev/null
menu_opens F10 "$VX_OUT/action-menu-f10.png"
vx_drive key "$slider" $VK_APPS >/dev/null
menu_opens Apps
right_click "$dialog" 150 130
menu_opens "a right click on the background"
right_click "$slider" 20 7
menu_opens "a right click on the slider"
right_click "$dialog,control=1021" 5 5
menu_opens "a right click on a radio button"
right_click "$dialog,control=1" 5 5
! vx_drive --timeout 2 wait 'class=#32768' >/dev/null 2>&1 || # absence: Apply has no menu
    vx_fail "a right click on Apply opened a menu"
vx_cancel_dialog "$dialog" "Gauss Filter dialog"

actions="title=Actions"
vx_command "$CMD_ACTIONS_WINDOW"
vx_drive wait "$actions" >/dev/null || vx_fail "no Actions window"
vx_drive activate "$actions" >/dev/null || vx_fail "cannot activate the Actions window"
favorites="$actions,control=1021"
vx_drive message "$favorites" $WM_SYSKEYDOWN $VK_F10 $((1 | (0x44 << 16))) >/dev/null
vx_drive message "$favorites" $WM_SYSKEYUP $VK_F10 $((1 | (0x44 << 16) | 0xC0000000)) >/dev/null
menu_opens "F10 in the Actions window" "$VX_OUT/actions-menu-f10.png"
vx_drive key "$favorites" $VK_APPS >/dev/null
menu_opens "Apps in the Actions window"
