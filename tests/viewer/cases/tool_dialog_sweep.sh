# Every tool dialog on every pixel type the viewer holds: 1-, 4- and 8-bit
# indexed pictures with and without transparency, grey 8 and 16, RGB 8 and
# 16, RGBA, half and float, each 400 x 300 (larger than the preview). A
# dialog either opens or is refused as its Show function refuses the kind
# (silently: Palette without a palette, Color Filter on grey, Gauss Filter
# on indexed pictures, Write Text below 8 bits); an opened one takes a
# change of its settings, previews and applies it. The dialogs run on one
# picture in turn, Add Alpha channel last (it changes the pixel type);
# afterwards no message box is up and the picture equals the native replay
# of what its history recorded, as the viewer shows it (read through Copy;
# "Use background" off, so alpha is blended onto the default 50 % grey).
. "$(dirname "${BASH_SOURCE[0]}")/../tool_dialogs.sh"
# The viewer lives as long as the case may take (ten minutes, for a loaded
# machine), not the five of the others.
VX_VIEWER_LIFETIME=630
[ -x "$VX_ILTOOL" ] || vx_skip "no iltool"

convert-im6.q16 -size 400x300 -seed 5 plasma: -depth 8 "PNG24:$VX_DATA/rgb8.png"
convert-im6.q16 "$VX_DATA/rgb8.png" -depth 16 "PNG48:$VX_DATA/rgb16.png"
convert-im6.q16 "$VX_DATA/rgb8.png" -colorspace gray -depth 8 "PNG:$VX_DATA/grey8.png"
convert-im6.q16 "$VX_DATA/rgb8.png" -colorspace gray -depth 16 "PNG:$VX_DATA/grey16.png"
convert-im6.q16 "$VX_DATA/rgb8.png" \( -size 400x300 gradient: \) -alpha off \
    -compose copy_opacity -composite "PNG32:$VX_DATA/rgba.png"
"$VX_ILTOOL" mode "$VX_DATA/rgb8.png" "$VX_DATA/half.exr" rgbhalf >/dev/null 2>&1 ||
    vx_fail "iltool mode rgbhalf failed"
"$VX_ILTOOL" mode "$VX_DATA/rgb8.png" "$VX_DATA/float.exr" rgbfloat >/dev/null 2>&1 ||
    vx_fail "iltool mode rgbfloat failed"
# Palette pictures: blocks of every index over a diagonal ramp; with
# transparency every fourth entry is half transparent.
python3 - "$VX_DATA" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
for bits in (1, 4, 8):
    n = 1 << bits
    palette = b"".join(bytes(((i * 97) % 256, (i * 53 + 40) % 256, (255 - i * 31) % 256))
                       for i in range(n))
    rows = []
    for y in range(300):
        idx = [((x // 23 + y // 17) * 7 + (x + y) // 50) % n for x in range(400)]
        packed = bytearray()
        for x in range(0, 400, 8 // bits):
            v = 0
            for k in range(8 // bits):
                v = (v << bits) | idx[x + k]
            packed.append(v)
        rows.append(b"\0" + bytes(packed))
    head = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 400, 300, bits, 3, 0, 0, 0))
    plte = chunk(b"PLTE", palette)
    rest = chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b"")
    trns = chunk(b"tRNS", bytes(128 if i % 4 == 0 else 255 for i in range(n)))
    open("%s/index%d.png" % (sys.argv[1], bits), "wb").write(head + plte + rest)
    open("%s/index%dt.png" % (sys.argv[1], bits), "wb").write(head + plte + trns + rest)
PY

# COMMAND, CAPTION and the driver steps (split by ";") that change its
# settings; the text field takes a typed key as an edit (End, Backspace).
dialogs=(
    "$CMD_PALETTE|Palette|"
    "$CMD_TONEMAPPING|Tonemapping|key DIALOG,control=1010 0x21"
    "$CMD_COLOR_FILTER|Color Filter|key DIALOG,control=1011 0x21"
    "$CMD_GAUSS_FILTER|Gauss Filter|"
    "$CMD_RESAMPLE|Resample|set-text DIALOG 1021/1031 420"
    "$CMD_CROP|Crop|set-text DIALOG 1021/1031 5"
    "$CMD_EXPAND|Expand|set-text DIALOG 1020/1030 10"
    "$CMD_SHIFT|Shift|set-text DIALOG 1021/1031 17"
    "$CMD_AFFINE|Affine Projection|key DIALOG,control=1010 0x21"
    "$CMD_PERSPECTIVE|Perspective Projection|set-text DIALOG 1050/1060 30"
    "$CMD_PROJECTION_3D|3D Projection|set-text DIALOG 1021/1031 450"
    "$CMD_WRITE_TEXT|Write Text|set-text DIALOG 1010 \"Vx \";key DIALOG,control=1010 0x23;key DIALOG,control=1010 0x08"
    "$CMD_ALPHA_ADD|Add Alpha channel|set-text DIALOG 1010/1020 57"
)
# PICTURE CAPTION: whether the dialog takes the picture.
takes() {
    case "$2" in
        Palette) [[ $1 == index* ]] ;;
        "Color Filter") [[ $1 != grey* ]] ;;
        "Gauss Filter") [[ $1 != index* ]] ;;
        "Write Text") [[ $1 != index1* && $1 != index4* ]] ;;
        *) true ;;
    esac
}

pictures=(index1 index1t index4 index4t index8 index8t grey8 grey16 rgb8 rgb16 rgba half float)
extension() { case "$1" in half | float) echo exr ;; *) echo png ;; esac; }
vx_viewer_start "$(vx_dos_path "$VX_DATA/index1.png")"
vx_wait_title "index1.png *" >/dev/null
vx_command "$CMD_USE_BACKGROUND" # "Use background" off
first=1
for picture in "${pictures[@]}"; do
    file="$VX_DATA/$picture.$(extension "$picture")"
    if [ "$first" = 0 ]; then
        vx_drop "$file"
        vx_answer 6 "question before the edits of the last picture are discarded"
        vx_wait_title "$picture.$(extension "$picture") *" >/dev/null
    fi
    first=0
    script="$VX_OUT/$picture.steps"
    : >"$script"
    for entry in "${dialogs[@]}"; do
        IFS='|' read -r command caption settings <<<"$entry"
        dialog="\"title=$caption\""
        echo "post class=Vx $command" >>"$script"
        if takes "$picture" "$caption"; then
            {
                echo "wait $dialog"
                [ -z "$settings" ] || tr ';' '\n' <<<"${settings//DIALOG/$dialog}"
                echo "wait-enabled \"title=$caption,control=1102\""
                echo "press $dialog 1102"
                echo "wait-enabled \"title=$caption,control=1101\""
                echo "press $dialog 1"
                echo "wait-gone $dialog"
            } >>"$script"
        else
            # Handled once the main window answers; a refusal leaves no window.
            echo "send class=Vx 0" >>"$script"
            echo "count $dialog" >>"$script"
        fi
    done
    for box in Error Warning Information; do echo "count \"title=Vx $box\"" >>"$script"; done
    out=$(vx_drive_script "$script") || vx_fail "$picture: the dialogs' steps stopped"
    # Each refusal printed the answer and a count of 0, the boxes' counts
    # come last (the waits print the dialogs' handles).
    have=$(tr -d '\r' <<<"$out" | grep -v '^0x' | tr '\n' ' ')
    want=""
    for entry in "${dialogs[@]}"; do
        IFS='|' read -r _ caption _ <<<"$entry"
        takes "$picture" "$caption" || want+="0 0 "
    done
    want+="0 0 0 "
    vx_expect_eq "$have" "$want" "$picture: refusals and message boxes"
    vx_export_history "$VX_OUT/$picture.vxa"
    "$VX_REPLAY" shown "$file" "$VX_OUT/$picture.vxa" "$VX_DATA/$picture-want.bmp" ||
        vx_fail "$picture: vxreplay shown failed"
    vx_expect_copy "$picture-want.bmp" "$picture after the dialogs"
done
vx_close_changed
