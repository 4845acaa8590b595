# A command-line or handed-over path through a folder whose name ends in a
# dot, which the system drops from the names it is given: the viewer opens
# neither the file beside it in the folder without the dot nor nothing
# silently, but says why, the path shortened in its middle with its file
# name, and counts a path too long for it as it was given.
convert-im6.q16 -size 40x30 xc:teal -depth 8 "PNG24:$VX_DATA/a.png"
convert-im6.q16 -size 40x30 xc:orange -depth 8 "PNG24:$VX_DATA/other.png"

# Two folders, "trip." holding the picture asked for and "trip" another one
# of the same name, below folders that make the path about 300 characters.
deep=$VX_DATA/$(printf 'f%.0s' $(seq 1 100))/$(printf 'g%.0s' $(seq 1 100))
mkdir -p "$deep/trip." "$deep/trip"
cp "$VX_DATA/a.png" "$deep/trip./Ærø photo.png"
cp "$VX_DATA/other.png" "$deep/trip/Ærø photo.png"
dotted=$(vx_dos_path "$deep/trip./Ærø photo.png")

# expect_unreachable DOS: the box names the path's start and its file name,
# and says why.
expect_unreachable() {
    vx_expect_box Error "File: ${1:0:20}" " ... " \
        "trip.\\Ærø photo.png"$'  \n\n'"File not found: a name in the path ends in a dot"
}

vx_viewer_start "$dotted"
expect_unreachable "$dotted"
vx_wait_title 'Vx*' >/dev/null
# No picture: the other folder's file was not taken for it.
[[ $(vx_drive title class=Vx) != *"photo.png"* ]] || vx_fail "a picture was opened for $dotted"

# Handed over by a second instance: the same.
vx_mark
status=0
vx_viewer_run "$dotted" || status=$?
vx_expect_eq "$status" 0 "exit status of the second instance"
expect_unreachable "$dotted"
vx_viewer_close

# A path too long for the viewer is counted as it was given, its folder's
# final dot too.
long=$deep/trip./$(printf 'h%.0s' $(seq 1 150))/$(printf 'k%.0s' $(seq 1 200))
mkdir -p "$long"
long_dos=$(vx_dos_path "$long")/a.png
cp "$VX_DATA/a.png" "$long/a.png"
vx_viewer_start "$long_dos"
vx_expect_box Error "Cannot open"$'\n'"${long_dos:0:20}" "k\\a.png"$'\n\n' \
    "The path has ${#long_dos} characters, more than the 479 that Vx can take."
vx_viewer_close
