# A size typed far beyond memory: R, Width typed as 100000 (clamped to
# 99,999, Height following to 66,666), "Blackman", Preview. The run is
# refused with "Out of memory on allocating" and the size before anything of
# that size is touched: the viewer's memory never comes near the 20 GB such a
# result would take. The dialog stays and the picture is the one it had.
. "$(dirname "${BASH_SOURCE[0]}")/../tool_dialogs.sh"
convert-im6.q16 -size 300x200 -seed 3 plasma: -depth 8 "PNG24:$VX_DATA/a.png"
dialog="title=Resample"
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Peak resident memory (kB) of the viewer's process: the one started by this
# case, whatever other cases run beside it.
descendants() {  # PID: every process below it
    local child
    for child in $(pgrep -P "$1"); do
        echo "$child"
        descendants "$child"
    done
}
peak_kb() {
    local pid
    for pid in $(descendants "$VX_VIEWER_PID"); do
        if grep -q 'vx\.exe\.so' "/proc/$pid/cmdline" 2>/dev/null; then
            awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status"
        fi
    done | sort -n | tail -1
}

vx_viewer_start "$(vx_dos_path "$VX_DATA/a.png")"
vx_wait_title 'a.png *' >/dev/null
vx_drive key class=Vx 0x52 >/dev/null || vx_fail "cannot press R" # VK R
vx_drive wait "$dialog" >/dev/null || vx_fail "no Resample dialog"
vx_type_field "$dialog" 1021 100000
vx_expect_eq "$(vx_field "$dialog" 1022)" 66666 "height following the width"
vx_drive message "$dialog" 0x111 $((0x17040000 | 1016)) 0 >/dev/null # Blackman
vx_mark
start=$(now_ms)
vx_drive press "$dialog" 1102 >/dev/null || vx_fail "cannot press Preview"
vx_drive wait "title=Vx Error" >/dev/null || vx_fail "no error box"
echo "refused after $(($(now_ms) - start)) ms"
vx_shot "title=Vx Error" "$VX_OUT/refused-box.png"
vx_expect_box Error "Module Resample: Out of memory on allocating " " bytes"
peak=$(peak_kb)
[ -n "$peak" ] || vx_fail "no viewer process to measure"
echo "viewer's peak resident memory: $peak kB"
((peak < 2000000)) || vx_fail "the viewer's memory reached $peak kB"
vx_drive wait-enabled "$dialog,control=2" >/dev/null || vx_fail "the dialog took no input again"
vx_expect_eq "$(vx_drive count "$dialog")" 1 "Resample dialogs after the refusal"
vx_expect_copy a.png "the picture after the refused preview"
vx_shot class=Vx "$VX_OUT/refused-main.png"
vx_shot "$dialog" "$VX_OUT/refused-dialog.png"
vx_cancel_dialog "$dialog" "Resample dialog"
vx_expect_copy a.png "the picture after Cancel"
vx_viewer_close
