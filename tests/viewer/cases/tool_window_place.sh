# A tool window reopens where it was at the last exit; a stored position past
# the screen's right edge opens it ending at that edge, a negative one at 0.
# The Histogram window's position is kept at offsets 104 and 108 of Vx.up.
prefs="$(vx_settings_dir)/Vx.up"
put_int32() { perl -e 'print pack("l<", $ARGV[0])' -- "$2" | dd of="$prefs" bs=1 seek="$1" conv=notrunc status=none; }
histogram=title=Histogram

vx_viewer_start
vx_command "$CMD_HISTOGRAM_WINDOW"
vx_drive wait "$histogram" >/dev/null || vx_fail "no Histogram window"
vx_viewer_close

put_int32 104 5000
put_int32 108 -40
vx_viewer_start
vx_drive wait "$histogram" >/dev/null || vx_fail "the Histogram window did not reopen"
read -r x y w _ <<<"$(vx_drive rect "$histogram")"
screen=$(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1] }')
vx_expect_eq "$((x + w)),$y" "$screen,0" "right edge and top of the reopened window"
vx_viewer_close

# All four open at the last exit: they come back in the order List, Actions,
# Histogram, Info, so that the last one lies on top.
vx_viewer_start
for id in "$CMD_INFO_WINDOW" "$CMD_LIST_WINDOW" "$CMD_ACTIONS_WINDOW"; do vx_command "$id"; done
vx_drive wait class=VxDcTl >/dev/null || vx_fail "no List window"
vx_drive wait title=Actions >/dev/null || vx_fail "no Actions window"
vx_drive wait title=Info >/dev/null || vx_fail "no Info window"
vx_viewer_close
vx_viewer_start
declare -A tool_names
tool_names[$(vx_drive wait class=VxDcTl)]=List
for name in Actions Histogram Info; do
    tool_names[$(vx_drive wait "title=$name")]=$name
done
import-im6.q16 -window root "$VX_OUT/reopened.png"
order=""
while read -r handle; do
    [ -n "${tool_names[$handle]:-}" ] && order="$order${order:+ }${tool_names[$handle]}"
done < <(vx_drive list 'title~=*')
vx_expect_eq "$order" "Info Histogram Actions List" "the reopened tool windows, topmost first"
vx_viewer_close
