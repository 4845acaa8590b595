# Every kind of custom control in the control gallery (tests/viewer/gallery),
# driven with posted input; the gallery logs each notification it receives
# as "id code value" (spin fields: the value the parent reads). Codes: 5892
# changed, 5893 pressed, 5894 released (point handles, id 111), 768
# EN_CHANGE; list boxes 105 Insert, 106 Delete, 107 Ctrl+Delete, 108 Space,
# 110 Ctrl+Space or Ctrl+double-click.
[ -n "${VX_GALLERY:-}" ] && [ -f "$VX_GALLERY" ] || vx_fail "no control gallery at ${VX_GALLERY:-}"
log="$VX_OUT/gallery.log"
g=class=VxGallery
GALLERY_PID=""

gallery_start() {  # [dark]
    : >"$log"
    "$VX_WINE_LOADER" "$VX_GALLERY" "$log" "$@" </dev/null \
        >"$VX_OUT/gallery.out" 2>&1 &
    GALLERY_PID=$!
    vx_drive wait "$g" >/dev/null || vx_fail "the gallery showed no window"
}
gallery_close() {
    vx_drive message "$g" 0x10 >/dev/null
    wait "$GALLERY_PID" 2>/dev/null || true
}
post() {  # CONTROL MESSAGE [WPARAM [LPARAM]]
    vx_drive message "$g,control=$1" "${@:2}" >/dev/null || vx_fail "cannot post to $1"
}
at() { echo $((($2 << 16) | $1)); } # X Y as a mouse LPARAM
expect_note() {  # LINE: waits for the line in the log
    vx_until grep -qxF -- "$1" "$log" ||
        vx_fail "no notification '$1' (log: $(tr '\n' ';' <"$log"))"
}
expect_count() {  # LINE N WHAT: waits until the line stands N times in the log
    vx_expect_value "$2" "$3" grep -cxF -- "$1" "$log"
}
mark_log() { : >"$log"; }
# The text is read with a sent message, which the gallery handles before the
# messages posted ahead of it: a read after a post waits for the change.
text_of() { vx_drive get-text "$g" "$1"; }

gallery_start
vx_shot "$g" "$VX_OUT/gallery-light.png"

# A spin field of 0..200: a typed 500 stays as typed while the field has
# the focus, the parent reading 200 at once; once the focus leaves, the
# field shows 200 and the parent reads 200 again. The field of -20..20 takes
# a minus.
mark_log
vx_type_field "$g" 1050 500
expect_note "1050 768 200"
vx_expect_eq "$(text_of 1050)" 500 "spin text while typing 500"
vx_type_field "$g" 1051 -7
expect_note "1051 768 -7"
vx_expect_eq "$(text_of 1050) $(text_of 1051)" "200 -7" "spin texts once the focus left the first"
expect_count "1050 768 200" 2 "EN_CHANGE notifications of the typed 500"
# The upper arrow at the maximum does nothing; the lower one steps down.
post 1050 0x201 1 "$(at 65 5)"
post 1050 0x202 0 "$(at 65 5)"
post 1050 0x201 1 "$(at 65 15)"
post 1050 0x202 0 "$(at 65 15)"
# One step down, more when a slow machine lets the 310 ms repeat fire
# between the press and the release.
stepped_down() {
    VX_VALUE=$(text_of 1050) || return 1
    ((VX_VALUE >= 190 && VX_VALUE <= 199))
}
vx_until stepped_down || vx_fail "spin text after the arrows: have $VX_VALUE, want 199"
# Keys: Page Down the minimum, Space the default.
post 1050 0x100 0x22
vx_expect_value 0 "spin text after Page Down" text_of 1050
post 1050 0x100 0x20
vx_expect_value 100 "spin text after Space" text_of 1050

# A slider of 0..10, 100 long: End, Home, a click at x 3.
mark_log
vx_drive key "$g,control=1060" 0x23 >/dev/null
expect_note "1060 5892 0"
vx_drive key "$g,control=1060" 0x24 >/dev/null
expect_note "1060 5892 10"
post 1060 0x201 1 "$(at 3 7)"
post 1060 0x202 0 "$(at 3 7)"
vx_drive key "$g,control=1060" 0x21 >/dev/null # Page Up: 10
expect_note "1060 5892 10"
expect_count "1060 5892 0" 2 "slider back at 0 by the click"

# A drag of the vertical slider (0..100, 150 long) whose pointer strays off
# its side goes on, and the mouse is let go when the button comes up.
vx_drive activate "$g" >/dev/null || vx_fail "cannot activate the gallery"
mark_log
vx_drive send "$g,control=1061" 0x201 1 "$(at 7 75)" >/dev/null
vx_drive send "$g,control=1061" 0x2A3 0 0 >/dev/null # WM_MOUSELEAVE
vx_drive send "$g,control=1061" 0x200 1 "$(at 40 5)" >/dev/null
expect_note "1061 5892 100"
vx_drive send "$g,control=1061" 0x202 0 "$(at 40 5)" >/dev/null
vx_expect_eq "$(vx_drive capture "$g")" 0 "mouse capture after the drag"

# A press released outside the button sends nothing; inside, one click.
mark_log
post 1001 0x201 1 "$(at 5 5)"
post 1001 0x200 1 "$(at 5 5)"
post 1001 0x200 1 "$(at 300 5)"
post 1001 0x202 0 "$(at 300 5)"
post 1001 0x201 1 "$(at 5 5)"
post 1001 0x202 0 "$(at 5 5)"
expect_note "1001 5892 0"
vx_expect_eq "$(grep -c '^1001 ' "$log")" 1 "clicks reported by the push button"

# Space toggles a check box and reports the new state; other keys reach the
# parent.
mark_log
vx_drive key "$g,control=1008" 0x20 >/dev/null
expect_note "1008 5892 1"
vx_drive key "$g,control=1008" 0x20 >/dev/null
expect_note "1008 5892 0"
vx_drive key "$g,control=1008" 0x41 >/dev/null
expect_note "0 256 65"

# List box keys, with and without Ctrl held.
mark_log
post 1030 0x100 0x2D # Insert
expect_note "1030 105 0"
post 1030 0x100 0x2E # Delete
expect_note "1030 106 0"
post 1030 0x100 0x20 # Space
expect_note "1030 108 0"
post 1030 0x100 0x11 # Ctrl down
post 1030 0x100 0x2E
expect_note "1030 107 0"
post 1030 0x100 0x20
expect_note "1030 110 0"
post 1030 0x101 0x11 # Ctrl up
post 1030 0x203 0x0009 "$(at 10 5)" # Ctrl+double-click
expect_count "1030 110 0" 2 "Ctrl+Space and Ctrl+double-click"

# A point handle dragged past its bounding rectangle stops at the edge and
# reports each move.
mark_log
read -r _ _ _ _ cx cy _ <<<"$(vx_drive rect "$g")"
post 1020 0x201 1 "$(at 3 3)"
expect_note "111 5893 1020"
post 1020 0x200 1 "$(at 3 3)"
post 1020 0x200 1 "$(at 200 3)"
expect_note "111 5892 1020"
post 1020 0x202 0 "$(at 3 3)"
expect_note "111 5894 1020"
read -r hx hy _ <<<"$(vx_drive rect "$g,control=1020")"
vx_expect_eq "$((hx - cx)),$((hy - cy))" "117,142" "handle at the right edge of its bounds"

# The small button sets the others from the program's side: the handle
# moves (reported), the slider returns to its default 5, and the new defaults
# are clamped to the ranges (Space: slider 10, spin field 0).
mark_log
post 1002 0x201 1 "$(at 5 5)"
post 1002 0x202 0 "$(at 5 5)"
expect_note "111 5892 1020"
expect_note "1020 0 $(((130 << 16) | 40))"
expect_note "1060 0 5"
vx_drive key "$g,control=1060" 0x20 >/dev/null
expect_note "1060 5892 10"
post 1050 0x100 0x20
vx_expect_value 0 "spin text after Space with the new default" text_of 1050

# Pressed and focused, with focus cues on after a key: photographed once
# the button shows pressed (the shadow grey inside its frame).
post 1001 0x201 1 "$(at 5 5)"
vx_drive key "$g,control=1001" 0x41 >/dev/null
read -r _ _ _ _ bx by _ <<<"$(vx_drive rect "$g,control=1001")"
vx_expect_screen "$g" "$VX_OUT/gallery-pressed.png" vx_check_pixel $((bx - cx + 5)) $((by - cy + 5)) "144 144 144"
post 1001 0x200 1 "$(at 300 5)"
post 1001 0x202 0 "$(at 300 5)"
gallery_close
gallery_start dark
vx_shot "$g" "$VX_OUT/gallery-dark.png"
gallery_close
