# Names too long for a sheet's cell lose their middle, not their end: four
# pictures of one series, "Strand bei Ærø Sonnenuntergang 1.png" to "... 4.png",
# get four name lines that differ from each other on the sheet (cut at the
# end they would all read "Strand bei Ær...").
dir="$VX_DATA/series"
mkdir -p "$dir"
for i in 1 2 3 4; do
    convert-im6.q16 -size 80x60 xc:gray50 -depth 8 "PNG24:$dir/Strand bei Ærø Sonnenuntergang $i.png"
done

list=class=VxDcTl
vx_viewer_start "$(vx_dos_path "$dir/Strand bei Ærø Sonnenuntergang 1.png")"
vx_wait_title 'Strand bei Ærø Sonnenuntergang 1.png *' >/dev/null
vx_command "$CMD_LIST_WINDOW"
vx_drive wait "$list" >/dev/null || vx_fail "no List window"
vx_drive wait-title "$list" 'Image 1/4 in *series' >/dev/null || vx_fail "list title"

vx_drive post "$list" 40730 >/dev/null
vx_drive post "$list" 40725 >/dev/null
dialog=$(vx_drive wait "title=Create Thumbnail Sheet") || vx_fail "no sheet dialog"
press_ok() { vx_drive press "$dialog" 1 >/dev/null 2>&1; }
vx_redo press_ok -- vx_gone "$dialog" || vx_fail "the sheet dialog stays open"
sheet="$dir/Vx_Thumbnails.png"
[ -f "$sheet" ] || vx_fail "no sheet was written"
cp "$sheet" "$VX_OUT/sheet.png"

# 8 columns of cells 90 wide from x 11; the name line is the first text line,
# 14 high from y 91.
for c in 0 1 2 3; do
    convert-im6.q16 "$sheet" -crop "90x14+$((11 + 90 * c))+91" +repage "$VX_OUT/name-$c.png"
done
for a in 0 1 2 3; do
    for ((b = a + 1; b < 4; b++)); do
        [ "$(vx_count_differences "$VX_OUT/name-$a.png" "$VX_OUT/name-$b.png")" != 0 ] ||
            vx_fail "the names of cells $((a + 1)) and $((b + 1)) read the same"
    done
done
vx_viewer_close
