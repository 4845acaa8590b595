# A background save cut by a crash leaves its temporary file beside the
# target and its note in the settings folder; the next start removes both.
# The viewer's temporary files are never listed as pictures: neither a cut
# one nor a whole one of another's save that was never noted.
convert-im6.q16 -size 60x40 xc:orange -depth 8 "PNG24:$VX_DATA/a.png"
# Noise compresses slowly: the save lasts long enough to be caught.
convert-im6.q16 -size 6000x4000 xc: +noise Random -depth 8 "PNG24:$VX_DATA/big.png"
cp "$VX_DATA/a.png" "$VX_DATA/photo.~vx4242.png"
settings=$(vx_settings_dir)
PNG=2 # the save list's row

temporaries() { (cd "$VX_DATA" && LC_ALL=C ls -d out.~vx*.png 2>/dev/null) || true; }
cut_file() { [ -n "$(temporaries)" ]; }
notes() { (cd "$settings" 2>/dev/null && LC_ALL=C ls save*.tmp 2>/dev/null) || true; }

# kill_viewer: ends the running viewer as a crash would.
kill_viewer() {
    local viewer
    viewer=$(pgrep -P "$VX_VIEWER_PID") || vx_fail "no viewer process under $VX_VIEWER_PID"
    kill -KILL "$viewer"
    wait "$VX_VIEWER_PID" 2>/dev/null || true
    VX_VIEWER_PID=""
}

# One processor: the save takes as long on any machine.
VX_VIEWER_CPUS=0 vx_viewer_start "$(vx_dos_path "$VX_DATA/big.png")"
vx_wait_title 'big.png *' >/dev/null
vx_open_save_dialog $PNG
vx_drive set-text "$VX_SAVE_DIALOG" 1148 "$(vx_dos_path "$VX_DATA/out")" >/dev/null
vx_drive press "$VX_SAVE_DIALOG" 1 >/dev/null
vx_until cut_file || vx_fail "no temporary file while saving"
kill_viewer
vx_drive wait-gone class=Vx >/dev/null || vx_fail "the killed viewer's window stays"
[ ! -e "$VX_DATA/out.png" ] || vx_fail "the save ended before the kill"
cut=$(temporaries)
[ -n "$(notes)" ] || vx_fail "no note of the save in the settings folder"

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_expect_eq "$(temporaries)" "" "temporary files once the next viewer has started (was $cut)"
vx_expect_eq "$(notes)" "" "notes once the next viewer has started"
vx_command "$CMD_LIST_WINDOW"
vx_drive wait-title class=VxDcTl 'Image 1/2 in *' >/dev/null ||
    vx_fail "list title: $(vx_drive title class=VxDcTl)"
[ -e "$VX_DATA/photo.~vx4242.png" ] || vx_fail "a temporary file no note named is gone"
