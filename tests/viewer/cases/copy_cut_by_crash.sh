# A Copy of selected items cut by a crash leaves no part of a file under the
# target's name, only its temporary beside it and its note in the settings
# folder; the next start removes both. The crash: the viewer may write no
# file past 8 MB, and the copied picture is 27 MB.
# shellcheck source=../file_command_steps.sh
. "$(dirname "${BASH_SOURCE[0]}")/../file_command_steps.sh"
dir="$VX_DATA/album"
mkdir -p "$dir"
convert-im6.q16 -size 40x30 xc:teal "$dir/a.png"
convert-im6.q16 -size 3000x3000 xc:orange -type TrueColor "BMP3:$dir/big.bmp"
targets=$(mktemp -d /tmp/vxc.XXXXXX) || vx_fail "no folder for the copies"
trap 'status=$?; rm -rf "$targets"; vx_wine_cleanup $status' EXIT
settings=$(vx_settings_dir)

notes() { (cd "$settings" 2>/dev/null && LC_ALL=C ls save*.tmp 2>/dev/null) || true; }
copies() { (cd "$targets" && LC_ALL=C ls -A) || true; }

ulimit -S -f 8192
vx_viewer_start "$(vx_dos_path "$dir/a.png")"
ulimit -S -f unlimited
vx_wait_title 'a.png *' >/dev/null
vx_command "$CMD_LIST_WINDOW"
vx_drive wait-title "$VX_LIST" 'Image 1/2 in *album' >/dev/null || vx_fail "list title"

# Ctrl-click on big.bmp's row (the second of 80 pixels), then Copy.
vx_drive message "$VX_LIST" 0x201 8 $(((120 << 16) | 150)) >/dev/null
vx_transfer 40722 "$targets"
vx_until vx_ended "$VX_VIEWER_PID" || vx_fail "the viewer outlived its copy"
wait "$VX_VIEWER_PID" 2>/dev/null || true
VX_VIEWER_PID=""
vx_drive wait-gone class=Vx >/dev/null || vx_fail "the crashed viewer's window stays"
cut=$(copies)
[[ $cut == big.~vx*.bmp ]] || vx_fail "want the copy's temporary alone in the target folder, not '$cut'"
[ -n "$(notes)" ] || vx_fail "no note of the copy in the settings folder"

vx_viewer_start "$(vx_dos_path "$dir/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_expect_eq "$(copies)" "" "the target folder once the next viewer has started (was $cut)"
vx_expect_eq "$(notes)" "" "notes once the next viewer has started"
