# Full screen with high quality resizing shows each new image through the
# chosen transition: photographs taken while it runs show the old and the new
# image together (blended, tiled, in stripes, or pushed in from the side the
# direction asks for), and when it has run the screen shows the new image
# whole, also where the steps do not divide the 1280 x 1024 screen.
# The viewer lives as long as the case may take (ten minutes, for a loaded
# machine), not the five of the others.
VX_VIEWER_LIFETIME=630
dir="$VX_DATA/show"
mkdir -p "$dir"
# 320 x 256 has the screen's proportion: upsampled, each fills the screen.
convert-im6.q16 -size 320x256 xc:red -depth 8 "$dir/a.png"
convert-im6.q16 -size 320x256 xc:blue -depth 8 "$dir/b.png"

# Photographs the screen back to back while a transition runs. It is
# started for each transition: by the interpreter itself, as python3 may be a
# wrapper script whose start takes seconds on a loaded machine.
VX_SCREEN_WATCH="$(dirname "${BASH_SOURCE[0]}")/../screen_watch.py"
VX_PYTHON=$(python3 -c 'import sys; print(sys.executable)')

vx_viewer_start "$(vx_dos_path "$dir/a.png")"
vx_wait_title 'a.png *' >/dev/null
# Paging is refused silently while the folder is listed.
vx_redo vx_command "$CMD_NEXT_IMAGE" -- vx_title_is class=Vx 'b.png *' ||
    vx_fail "title: have '$(vx_drive title class=Vx)', want 'b.png *'"
vx_command "$CMD_FULL_SCREEN" # full screen; high quality resizing is on by default

# "mean red, mean blue" of a photograph, each 0..100.
means() {
    convert-im6.q16 "$1" -format '%[fx:int(100*mean.r+0.5)] %[fx:int(100*mean.b+0.5)]' info:
}
all_of() { # FILE COLOUR: the whole screen is red or blue
    local r b
    read -r r b <<<"$(means "$1")"
    VX_WHY="$(basename "$1"): mean red $r, mean blue $b, want all $2"
    if [ "$2" = red ]; then [ "$r" -ge 99 ] && [ "$b" -le 1 ]; else [ "$b" -ge 99 ] && [ "$r" -le 1 ]; fi
}
vx_expect_screen class=Vx "$VX_OUT/start.png" all_of blue

# transition EFFECT NAME COMMAND FROM TO: runs one transition while a
# photographer watches the screen; keeps its first picture with both images
# on the screen as out/NAME-mid.png and the screen afterwards as
# out/NAME-end.png. A loaded machine can starve the photographer for the
# whole transition: then the case goes back to the first image and runs it
# again, until the deadline.
transition() {
    local name=$2 to=$5
    vx_command $((CMD_FX_OFF + $1))
    RUNS=0
    vx_until transition_seen "${@:2}" || vx_fail "$name: no photograph shows the transition under way"
    convert-im6.q16 "$VX_OUT/$name-mid.ppm" "$VX_OUT/$name-mid.png"
    rm -f "$VX_OUT/$name-mid.ppm"
    vx_expect_screen class=Vx "$VX_OUT/$name-end.png" all_of "$(colour_of "$to")"
    MID="$VX_OUT/$name-mid.png"
}
colour_of() { if [ "$1" = b ]; then echo blue; else echo red; fi; }

# transition_seen NAME COMMAND FROM TO: one run of the transition (after
# the first, from the first image again); whether the photographer saw both
# images at once.
transition_seen() {
    local name=$1 command=$2 from=$3 to=$4 photographer watch="$VX_OUT/$1-watch.log"
    if ((RUNS++ > 0)); then
        vx_command "$CMD_NEXT_IMAGE" "$from.png *"
        vx_expect_screen class=Vx "$VX_OUT/$name-back.png" all_of "$(colour_of "$from")"
    fi
    # The photographer says when it has taken its first picture: the
    # command posted after that is watched from its start, and the
    # photographer watches until it has seen both colours at once or the
    # new image whole.
    : >"$watch"
    "$VX_PYTHON" "$VX_SCREEN_WATCH" "$VX_OUT/$name-mid.ppm" "$(colour_of "$from")" \
        "$(colour_of "$to")" 120 >"$watch" 2>&1 &
    photographer=$!
    if ! vx_until grep -qx photographing "$watch"; then
        kill "$photographer" 2>/dev/null || true
        vx_fail "$name: the photographer did not start: $(cat "$watch")"
    fi
    vx_command "$command" "$to.png *"
    wait "$photographer" || vx_fail "$name: the photographer failed: $(cat "$watch")"
    [ "$(tail -n 1 "$watch")" = mixed ]
}

# The colour of one pixel of the middle photograph: red, blue or mixed.
colour_at() {
    local r _ b
    read -r r _ b <<<"$(vx_pixel "$MID" "$1" "$2")"
    if [ "$r" -ge 250 ] && [ "$b" -le 5 ]; then echo red
    elif [ "$b" -ge 250 ] && [ "$r" -le 5 ]; then echo blue
    else echo mixed; fi
}
expect_colour() { # X Y COLOUR WHAT
    local have
    have=$(colour_at "$1" "$2")
    [ "$have" = "$3" ] || vx_fail "$4: pixel ($1, $2) in the middle of it is $have, want $3"
}

transition 1 blend "$CMD_NEXT_IMAGE" b a
expect_colour 640 512 mixed "blend"
transition 2 mosaic "$CMD_NEXT_IMAGE" a b
transition 3 stripes "$CMD_NEXT_IMAGE" b a
# Next: the new image enters from the right; previous: from the left.
transition 4 push-left "$CMD_NEXT_IMAGE" a b
expect_colour 2 512 red "push to the left"
expect_colour 1277 512 blue "push to the left"
transition 4 push-right "$CMD_PREVIOUS_IMAGE" b a
expect_colour 2 512 red "push to the right"
expect_colour 1277 512 blue "push to the right"
# Next enters from the bottom, previous from the top.
transition 5 push-up "$CMD_NEXT_IMAGE" a b
expect_colour 640 2 red "push up"
expect_colour 640 1021 blue "push up"
transition 5 push-down "$CMD_PREVIOUS_IMAGE" b a
expect_colour 640 2 red "push down"
expect_colour 640 1021 blue "push down"
