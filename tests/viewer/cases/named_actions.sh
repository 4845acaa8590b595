# Named actions through a tool dialog's menu: "Save action" stores the Alpha
# channel dialog's settings in "actions.adb" under a name (the bytes read
# back here), saving under the same name replaces the entry, and "Open
# action" fills the dialog from it again. While one named-action dialog
# runs, a second one is refused with its text. The applied dialog's action
# is listed in the Actions window's history.
convert-im6.q16 -size 60x40 -seed 5 plasma: -depth 8 "PNG24:$VX_DATA/a.png"
settings=$(vx_settings_dir)

TOOL='title=Add Alpha channel'
fields() { # OPACITY BORDER SHAPE
    vx_drive set-text "$TOOL" 1010/1020 "$1" >/dev/null || vx_fail "no opacity field"
    vx_drive set-text "$TOOL" 1011/1021 "$2" >/dev/null || vx_fail "no border field"
    vx_drive post "$TOOL" $((1019 + $3 + (0x1704 << 16))) >/dev/null
}
# save_as NAME SHOT: "Save action" of the tool dialog, the name typed, OK.
save_as() {
    local dialog
    vx_drive post "$TOOL" "$CMD_TOOL_SAVE_ACTION" >/dev/null
    dialog=$(vx_drive wait "title=Save action") || vx_fail "no Save action dialog"
    [ -z "${2:-}" ] || vx_shot "$dialog" "$VX_OUT/$2"
    vx_drive set-text "$dialog" 1112 "$1" >/dev/null || vx_fail "no name field"
    vx_drive press "$dialog" 1 >/dev/null
    vx_drive wait-gone "$dialog" >/dev/null || vx_fail "the Save action dialog stays"
}
# entries: the database's entries as "type kind border opacity shape name"
# lines, after a line of its magic, version and count; nothing while it is
# not written.
entries() {
    perl -e '
        local $/; my $d = <STDIN>;
        my ($magic, $version, $count) = unpack("a4 V V", $d);
        print "$magic $version $count\n";
        my $at = 12;
        for (1 .. $count) {
            my ($type, $kind, $border, $opacity, $shape) =
                unpack("V l< l< f< l<", substr($d, $at, 20));
            my $name = pack("U*", unpack("v*", substr($d, $at + 968, 224)));
            $name =~ s/\0.*//s;
            printf "%d %d %d %.2f %d %s\n", $type, $kind, $border, $opacity, $shape, $name;
            $at += 968 + 224;
        }' <"$settings/actions.adb" 2>/dev/null || true
}
# stored WANT WHAT: the entries, waited for until they match.
stored() {
    vx_expect_value "$1" "$2" entries
}

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_command "$CMD_ACTIONS_WINDOW"
vx_drive wait "title=Actions" >/dev/null || vx_fail "no Actions window"
vx_command "$CMD_ALPHA_ADD"
vx_drive wait "$TOOL" >/dev/null || vx_fail "no Alpha channel dialog"

fields 57 5 2
save_as "soft edge" save_action_dark.png
stored "VxA  257 1"$'\n'"4 0 5 0.57 2 soft edge" "stored action"
vx_command "$CMD_STYLE_LIGHT"
fields 30 2 1
save_as "soft edge" save_action_light.png
vx_command "$CMD_STYLE_DARK"
stored "VxA  257 1"$'\n'"4 0 2 0.30 1 soft edge" "entry replaced"
fields 57 5 2
save_as "wide"
stored "VxA  257 2"$'\n'"4 0 2 0.30 1 soft edge"$'\n'"4 0 5 0.57 2 wide" "second entry"

# "Open action" lists both; the first fills the dialog. The Actions
# window's "Open action ..." meanwhile is refused.
fields 90 9 2
vx_drive post "$TOOL" "$CMD_TOOL_OPEN_ACTION" >/dev/null
dialog=$(vx_drive wait "title=Open action") || vx_fail "no Open action dialog"
vx_expect_eq "$(vx_drive items "title=Open action,control=1111")" \
    "$(printf '%s\n' "0 soft edge" "0 wide" "selected 0")" "stored alpha actions"
vx_mark
vx_drive post "title=Actions" "$CMD_ADD_NAMED_ACTION" >/dev/null
vx_expect_box Information \
    "Cannot open actions while another open/save action dialog is running."
vx_drive press "$dialog" 1 >/dev/null
vx_drive wait-gone "$dialog" >/dev/null || vx_fail "the Open action dialog stays"
vx_expect_value 30 "opacity from the stored action" vx_drive get-text "$TOOL" 1010
vx_expect_eq "$(vx_drive get-text "$TOOL" 1011)" 2 "border from the stored action"

# Applied, the dialog's action joins the history the Actions window lists.
vx_drive press "$TOOL" 1 >/dev/null
vx_drive wait-gone "$TOOL" >/dev/null || vx_fail "the tool dialog stays after Apply"
want=$(printf '%s\n' "0 Open" "0 Alpha Channel" "selected 1")
vx_expect_value "$want" "history after Apply" vx_drive items "title=Actions,control=1011"
vx_drive press "title=Actions" 1012 >/dev/null # reset: nothing to ask about at exit
vx_viewer_close
