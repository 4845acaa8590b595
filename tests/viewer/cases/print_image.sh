# Printing through Wine's print path to CUPS: a CUPS server of the case's
# own (its own folders and socket) with a cups-pdf queue as the default
# printer, chosen in the print dialog. Three copies of a landscape picture
# (red left, blue right) give a three-page PDF, each page with the picture
# as wide as the page and centred vertically; a portrait picture (red top,
# blue bottom) is as high as the page and centred horizontally. "Print to
# file" asks for a name and writes there, as a save writes (modes and links
# kept, only Vx asking before a file is replaced), leaving no temporary. A
# queue that refuses jobs makes the spooler fail: one error box, no PDF.
[ "$(id -u)" = 0 ] || vx_skip "the PDF printer's backend runs as root: run as root"
for tool in cupsd lpadmin pdfinfo pdftoppm; do
    command -v "$tool" >/dev/null || vx_skip "$tool is missing (scripts/setup.sh installs it)"
done
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
[ -x /usr/lib/cups/backend/cups-pdf ] && [ -f "$ppd" ] ||
    vx_skip "cups-pdf is missing (scripts/setup.sh installs it)"

# The filters run as lp (cupsd refuses to run them as root) and open the
# spooled job and the queue's PPD by path, so every folder above the server's
# own must let lp pass. The case's folder may lie below a private one (a
# clone in a `mktemp -d` folder): the server's folders go under /tmp.
VX_CUPS_DIR=$(mktemp -d /tmp/vx-cups.XXXXXX) || vx_fail "cannot make the print system's folder"
chmod 755 "$VX_CUPS_DIR"
if ! runuser -u lp -- test -x "$VX_CUPS_DIR"; then
    rm -rf "$VX_CUPS_DIR"
    vx_fail "lp cannot pass through $VX_CUPS_DIR: the filters could not read the jobs"
fi
# cups-pdf reads the settings of a queue whose device is cups-pdf:/NAME from
# /etc/cups/cups-pdf-NAME.conf only: the case writes its own there.
VX_CUPS_INSTANCE="vx$$$RANDOM"
VX_CUPS_PID=""
# At the end the server goes first, then the Wine clean-up.
# A kept case folder keeps the server's logs and PDFs too.
stop_cups() {
    local status=$?
    # The server writes its cache as it ends: its folders go once it is gone.
    if [ -n "$VX_CUPS_PID" ]; then
        kill "$VX_CUPS_PID" 2>/dev/null || true
        wait "$VX_CUPS_PID" 2>/dev/null || true
    fi
    rm -f "/etc/cups/cups-pdf-$VX_CUPS_INSTANCE.conf"
    chattr -i "$VX_DATA/fixed" "$VX_DATA/fixed.prn" 2>/dev/null || true
    if [ "${VX_KEEP_WINE_TEMP:-0}" = 1 ]; then
        mkdir -p "$VX_WINE_ROOT/cups"
        cp -r "$VX_CUPS_DIR/log" "$VX_CUPS_DIR/pdf" "$VX_WINE_ROOT/cups/" 2>/dev/null || true
    fi
    rm -rf "$VX_CUPS_DIR"
    vx_wine_cleanup "$status"
}
trap stop_cups EXIT

mkdir -p "$VX_CUPS_DIR"/{root/ppd,log,spool/tmp,cache,state,pdf,pdfspool}
cat >"$VX_CUPS_DIR/root/cupsd.conf" <<CONF
Listen $VX_CUPS_DIR/cups.sock
LogLevel warn
WebInterface No
Browsing No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat >"$VX_CUPS_DIR/root/cups-files.conf" <<CONF
ServerRoot $VX_CUPS_DIR/root
RequestRoot $VX_CUPS_DIR/spool
TempDir $VX_CUPS_DIR/spool/tmp
CacheDir $VX_CUPS_DIR/cache
StateDir $VX_CUPS_DIR/state
AccessLog $VX_CUPS_DIR/log/access_log
ErrorLog $VX_CUPS_DIR/log/error_log
PageLog $VX_CUPS_DIR/log/page_log
User lp
Group lp
SystemGroup root
CONF
cat >"/etc/cups/cups-pdf-$VX_CUPS_INSTANCE.conf" <<CONF
Out $VX_CUPS_DIR/pdf
AnonDirName $VX_CUPS_DIR/pdf
Spool $VX_CUPS_DIR/pdfspool
Log $VX_CUPS_DIR/log
CONF
chmod -R a+rX "$VX_CUPS_DIR"
chmod 1777 "$VX_CUPS_DIR/spool/tmp"
cupsd -f -c "$VX_CUPS_DIR/root/cupsd.conf" -s "$VX_CUPS_DIR/root/cups-files.conf" \
    </dev/null >"$VX_OUT/cupsd.out" 2>&1 &
VX_CUPS_PID=$!
# A case killed before its trap runs would leave the server behind: a
# watchdog ends it once this shell is gone.
# (tail --pid follows nothing and ends when the process does).
(
    tail --pid=$$ -f /dev/null
    kill "$VX_CUPS_PID" 2>/dev/null
    rm -f "/etc/cups/cups-pdf-$VX_CUPS_INSTANCE.conf"
    tail --pid="$VX_CUPS_PID" -f /dev/null
    rm -rf "$VX_CUPS_DIR"
) </dev/null >/dev/null 2>&1 &
export CUPS_SERVER="$VX_CUPS_DIR/cups.sock"
cups_up() { [ -S "$CUPS_SERVER" ] && lpstat -r >/dev/null 2>&1; }
vx_until cups_up || true
lpstat -r >/dev/null 2>&1 || vx_fail "the case's CUPS server did not start"
lpadmin -p VxPDF -E -v "cups-pdf:/$VX_CUPS_INSTANCE" -P "$ppd" 2>/dev/null ||
    vx_fail "cannot add the PDF printer"
lpadmin -d VxPDF || vx_fail "cannot make the PDF printer the default"

# Why the print system made no pages: the error lines of its log (a filter
# that failed leaves cups-pdf an empty job, written as one blank page).
cups_errors() {
    local lines
    lines=$(sed -n 's/^E \[[^]]*\] //p' "$VX_CUPS_DIR/log/error_log" 2>/dev/null |
        grep -v 'please consult' | awk '!seen[$0]++' | paste -sd '|' | sed 's/|/; /g')
    if [ -n "$lines" ]; then
        printf "the print system's error log says: %s\n" "$lines"
    else
        printf 'the print system logged no error\n'
    fi
}

# expect_pages PDF N WHAT
expect_pages() {
    local have
    have=$(pdfinfo "$1" | awk '$1 == "Pages:" { print $2 }')
    [ "$have" = "$2" ] || vx_fail "$3: have '$have', want '$2'; $(cups_errors)"
}

# print FILE COPIES: prints the shown image from the print dialog; prints
# the path of the PDF that cups-pdf wrote.
print_copies() {  # COPIES
    local dialog pdf i before
    before=$(ls "$VX_CUPS_DIR/pdf" | wc -l)
    vx_command "$CMD_PRINT"
    dialog=$(vx_drive wait "title=Print") || vx_fail "no print dialog"
    vx_drive set-text "$dialog" 1154 "$1" >/dev/null || vx_fail "no copies field"
    vx_drive press "$dialog" 1 >/dev/null
    vx_drive wait-gone "$dialog" >/dev/null || vx_fail "the print dialog stays"
    more_pdfs() { [ "$(ls "$VX_CUPS_DIR/pdf" | wc -l)" -gt "$before" ]; }
    vx_until more_pdfs || vx_fail "no PDF from the printer; $(cups_errors)"
    pdf=$(ls -t "$VX_CUPS_DIR/pdf"/*.pdf 2>/dev/null | head -1)
    # cups-pdf writes the file in place: wait until it is whole.
    vx_until pdfinfo "$pdf" >/dev/null 2>&1 || true
    printf '%s\n' "$pdf"
}

# check_page PNG ORIENTATION: the picture's box (the page less its white)
# fills the page across (landscape) or down (portrait) with the picture's
# proportions (4:1 or 1:2), is centred along the other axis, and shows red
# then blue.
check_page() {
    local page=$1 w h bw bh bx by
    read -r w h < <(identify-im6.q16 -format '%w %h\n' "$page")
    IFS='x+' read -r bw bh bx by < <(convert-im6.q16 "$page" -fuzz 20% -format '%@\n' info:)
    local name
    name="$(basename "$page"): box ${bw}x${bh}+${bx}+${by} on ${w}x${h}"
    near() { (($1 - $2 <= 2 && $2 - $1 <= 2)); }
    if [ "$2" = landscape ]; then
        near "$bw" "$w" && near "$bx" 0 && near "$((bw / 4))" "$bh" &&
            near "$by" "$((h - by - bh))" || vx_fail "$name: want full width, centred vertically"
        vx_check_pixel "$page" $((bx + bw / 4)) $((by + bh / 2)) "255 0 0" 20 &&
            vx_check_pixel "$page" $((bx + 3 * bw / 4)) $((by + bh / 2)) "0 0 255" 20 ||
            vx_fail "$VX_WHY"
    else
        near "$bh" "$h" && near "$by" 0 && near "$((bh / 2))" "$bw" &&
            near "$bx" "$((w - bx - bw))" || vx_fail "$name: want full height, centred across"
        vx_check_pixel "$page" $((bx + bw / 2)) $((by + bh / 4)) "255 0 0" 20 &&
            vx_check_pixel "$page" $((bx + bw / 2)) $((by + 3 * bh / 4)) "0 0 255" 20 ||
            vx_fail "$VX_WHY"
    fi
}

convert-im6.q16 -size 120x60 xc:red -size 120x60 xc:blue +append "PNG24:$VX_DATA/wide.png"
convert-im6.q16 -size 60x60 xc:red -size 60x60 xc:blue -append "PNG24:$VX_DATA/tall.png"
vx_viewer_start "$(vx_dos_path "$VX_DATA/wide.png")"
vx_wait_title 'wide.png *' >/dev/null
pdf=$(print_copies 3)
expect_pages "$pdf" 3 "pages of three copies"
pdftoppm -r 30 -png "$pdf" "$VX_OUT/wide"
for page in "$VX_OUT"/wide-*.png; do
    check_page "$page" landscape
done

vx_drop "$VX_DATA/tall.png"
vx_wait_title 'tall.png *' >/dev/null
pdf=$(print_copies 1)
expect_pages "$pdf" 1 "pages of one copy"
pdftoppm -r 30 -png "$pdf" "$VX_OUT/tall"
check_page "$VX_OUT/tall-1.png" portrait

# ask_print_file: Print with "Print to file" ticked; prints the name
# dialog's handle.
ask_print_file() {
    local dialog to_file
    vx_command "$CMD_PRINT"
    dialog=$(vx_drive wait "title=Print") || vx_fail "no print dialog"
    to_file=$(vx_drive children "$dialog" | awk '$2 == 1040 { print $1; exit }')
    [ -n "$to_file" ] || vx_fail "no Print to file box"
    vx_drive click "$to_file" 5 5 >/dev/null || vx_fail "cannot tick Print to file"
    vx_expect_value 1 "the Print to file box ticked" vx_drive send "$to_file" 0xF0 # BM_GETCHECK
    vx_drive press "$dialog" 1 >/dev/null
    vx_drive wait "title=Print to file" || vx_fail "no name asked for Print to file"
}

# print_to_file NAME: prints into the file NAME typed into the name dialog.
print_to_file() {
    local named
    named=$(ask_print_file) || exit 1
    vx_drive set-text "$named" 1148 "$1" >/dev/null
    vx_drive press "$named" 1 >/dev/null
    vx_drive wait-gone "$named" >/dev/null || vx_fail "the name dialog stays for $1"
}

# expect_postscript FILE WHAT: the job was written there, whole.
expect_postscript() {
    vx_wait_file "$1"
    vx_expect_eq "$(head -c 4 "$1")" "%!PS" "start of the printed file ($2)"
    grep -q '%%EOF' "$1" || vx_fail "the printed file ($2) has no end"
}

# "Print to file" asks for the file's name, starting in the picture's folder
# with its name, and writes the job there, not to the printer nor to a file
# named after the port.
named=$(ask_print_file) || exit 1
vx_expect_value "tall.prn" "the proposed name" vx_drive get-text "$named" 1148
vx_drive press "$named" 1 >/dev/null
expect_postscript "$VX_DATA/tall.prn" "the proposed name"
print_to_file "$(vx_dos_path "$VX_DATA/job.prn")"
expect_postscript "$VX_DATA/job.prn" "a typed path"
vx_expect_eq "$(find "$VX_WINE_ROOT" -name 'FILE:' | wc -l)" 0 "files named FILE:"
vx_expect_eq "$(ls "$VX_CUPS_DIR/pdf" | wc -l)" 2 "PDF files after printing to a file"
# A printer file ends in .prn whatever dots the name has.
print_to_file "print v1.2"
expect_postscript "$VX_DATA/print v1.2.prn" "a dotted name"
[ ! -e "$VX_DATA/print v1.2" ] || vx_fail "the dotted name was written without .prn"

# deep_name LENGTH: a file name in folders below $VX_DATA whose DOS path has
# LENGTH characters (the folders are made); prints its Unix path.
deep_name() {
    local folder=$VX_DATA/deep$1 dos room i
    mkdir -p "$folder"
    dos=$(vx_dos_path "$folder")
    room=$(($1 - ${#dos}))
    # Folders of 100 characters and a backslash, leaving 20 to 120 for the name.
    for ((i = (room - 20) / 101; i > 0; i--)); do
        folder+=/$(printf 'f%.0s' $(seq 1 100))
        room=$((room - 101))
    done
    mkdir -p "$folder"
    # "\", "x", the n's and ".prn"
    printf '%s/x%s.prn\n' "$folder" "$(printf 'n%.0s' $(seq 1 $((room - 6))))"
}

# Into folders deeper than the spooler's buffers, up to the longest path
# the viewer keeps: the job is written and the viewer lives on.
for length in 300 479; do
    file=$(deep_name $length)
    dos=$(vx_dos_path "$file")
    vx_expect_eq "${#dos}" "$length" "length of the deep print file's path"
    print_to_file "$dos"
    expect_postscript "$file" "$length characters"
done
# One longer is refused by name and the dialog stays for another.
file=$(deep_name 490)
dos=$(vx_dos_path "$file")
vx_expect_eq "${#dos}" 490 "length of the too deep print file's path"
named=$(ask_print_file) || exit 1
vx_mark
vx_drive set-text "$named" 1148 "$dos" >/dev/null
vx_drive press "$named" 1 >/dev/null
# (The trace of the box's text stops before its end.)
vx_expect_box Error "${dos:0:120}"
vx_cancel_dialog "$named" "name dialog after the refusal"
[ ! -e "$file" ] || vx_fail "the refused path was written"

# A folder that takes no file: the box names the file and says why.
mkdir "$VX_DATA/fixed"
chattr +i "$VX_DATA/fixed" 2>/dev/null || vx_fail "cannot make a folder that takes no file"
vx_mark
print_to_file "$(vx_dos_path "$VX_DATA/fixed/job.prn")"
vx_expect_box Error "Cannot print to the file"$'\n'"$(vx_dos_path "$VX_DATA/fixed/job.prn")" \
    $'\n\n'"Access is denied."
chattr -i "$VX_DATA/fixed"

# A picture far wider than the printer's pixels goes as the pixels the
# page holds: the printed image is no wider than the printable area.
convert-im6.q16 -size 6000x100 gradient:red-blue "PNG24:$VX_DATA/wide6000.png"
vx_drop "$VX_DATA/wide6000.png"
vx_wait_title 'wide6000.png *' >/dev/null
print_to_file "$(vx_dos_path "$VX_DATA/wide.prn")"
expect_postscript "$VX_DATA/wide.prn" "a wide picture"

# Over a file of the user's only Vx asks, naming it (the name dialog asks
# nothing), and the job goes through the library's writer: a private file
# stays private, a link stays a link and its file takes the job, and a file
# that takes no writes is named with the reason and stays as it was. A name
# that differs from a file's only in letter case is another file: nothing is
# asked and that file stays as it was.
printf 'private' >"$VX_DATA/private.prn"
chmod 600 "$VX_DATA/private.prn"
mkdir "$VX_DATA/real"
printf 'linked' >"$VX_DATA/real/target.prn"
chmod 640 "$VX_DATA/real/target.prn"
ln -s real/target.prn "$VX_DATA/link.prn"
printf 'fixed' >"$VX_DATA/fixed.prn"
chattr +i "$VX_DATA/fixed.prn" || vx_fail "cannot make a file that takes no writes"
asked_about() { vx_box_texts | grep -qzF -- "$1 already exists."; }
# print_replacing NAME: prints into the existing file NAME, answering Yes to
# Vx's question about it.
print_replacing() {
    local dos
    dos=$(vx_dos_path "$VX_DATA/$1")
    vx_mark
    print_to_file "$dos"
    vx_until asked_about "$dos" || { vx_show_box_texts; vx_fail "no question naming $1"; }
    vx_answer 6 "question about replacing $1"
}
# replaced FILE: waits until the job has taken the file's place.
replaced() { [ "$(head -c 4 "$1" 2>/dev/null)" = "%!PS" ]; }
print_replacing private.prn
vx_until replaced "$VX_DATA/private.prn" || vx_fail "the private file was not replaced"
expect_postscript "$VX_DATA/private.prn" "a private file replaced"
vx_expect_eq "$(stat -c %a "$VX_DATA/private.prn")" 600 "mode of the replaced private file"
print_replacing link.prn
vx_until replaced "$VX_DATA/real/target.prn" || vx_fail "the link's file was not replaced"
expect_postscript "$VX_DATA/real/target.prn" "the file of a link"
[ -L "$VX_DATA/link.prn" ] || vx_fail "the link was replaced by a file"
vx_expect_eq "$(stat -c %a "$VX_DATA/real/target.prn")" 640 "mode of the link's file"
# The pairs are letters Wine's lookup takes for one (ASCII, Romanian,
# Ukrainian, Kazakh, Vietnamese, full-width).
for pair in Case:case Ștefan:ștefan Ґанна:ґанна Әлия:әлия Ạnh:ạnh Ａnna:ａnna; do
    upper=${pair%%:*} lower=${pair#*:}
    printf 'upper' >"$VX_DATA/$upper.prn"
    vx_mark
    print_to_file "$(vx_dos_path "$VX_DATA/$lower.prn")"
    expect_postscript "$VX_DATA/$lower.prn" "$lower.prn beside $upper.prn"
    vx_expect_eq "$(cat "$VX_DATA/$upper.prn")" upper "$upper.prn beside the printed $lower.prn"
    asked_about "$(vx_dos_path "$VX_DATA/$lower.prn")" && vx_fail "asked about $lower.prn, which is not there"
    asked_about "$(vx_dos_path "$VX_DATA/$upper.prn")" && vx_fail "asked about $upper.prn when printing to $lower.prn"
done
print_replacing fixed.prn
vx_expect_box Error "Cannot print to the file"$'\n'"$(vx_dos_path "$VX_DATA/fixed.prn")" \
    $'\n\n'"Access is denied."
vx_expect_eq "$(cat "$VX_DATA/fixed.prn")" fixed "the file that takes no writes"
chattr -i "$VX_DATA/fixed.prn"
# Nothing of the spooled jobs stays: not in the temporary folder, not beside
# the files, not among the notes of the settings folder.
temp=("$WINEPREFIX"/drive_c/users/*/Temp)
[ -d "${temp[0]}" ] || vx_fail "no temporary folder in the prefix"
vx_expect_eq "$(find "${temp[0]}" "$VX_DATA" -name '*~vx*' -o -name 'vxp*.tmp' | wc -l)" 0 \
    "temporary files after printing to files"
vx_expect_eq "$(find "$(vx_settings_dir)" -name 'save*.tmp' | wc -l)" 0 \
    "notes of temporaries after printing to files"

# While a picture of 24 million pixels is printed to a file, the pointer
# over the window shows the busy cursor, not the arrow it showed before.
watch_cursor="$(dirname "${BASH_SOURCE[0]}")/../cursor_watch.py"
convert-im6.q16 -size 6000x4000 gradient:red-blue "PNG24:$VX_DATA/big.png"
vx_drop "$VX_DATA/big.png"
vx_wait_title 'big.png *' >/dev/null
read -r _ _ _ _ _ _ cw ch < <(vx_drive rect class=Vx)
vx_drive hover class=Vx $((cw / 2)) $((ch / 2)) >/dev/null || vx_fail "cannot move the pointer"
python3 "$watch_cursor" "$VX_OUT/arrow.txt" 0.3 >/dev/null || vx_fail "cannot read the cursor"
named=$(ask_print_file) || exit 1
vx_drive set-text "$named" 1148 "$(vx_dos_path "$VX_DATA/big.prn")" >/dev/null
vx_drive press "$named" 1 >/dev/null
vx_drive wait-gone "$named" >/dev/null || vx_fail "the name dialog stays for big.prn"
python3 "$watch_cursor" "$VX_OUT/printing.txt" 120 >/dev/null &
watcher=$!
expect_postscript "$VX_DATA/big.prn" "a picture of 24 million pixels"
kill "$watcher" 2>/dev/null || true
wait "$watcher" 2>/dev/null || true
grep -vxFf "$VX_OUT/arrow.txt" "$VX_OUT/printing.txt" >/dev/null ||
    vx_fail "no cursor but the arrow ($(cat "$VX_OUT/arrow.txt")) while printing to a file"

# A print to a file killed while it spools leaves its spool file and the
# note of it; the next start removes both, and the file printed to is
# untouched.
spooled() { compgen -G "${temp[0]}/*~vx*" >/dev/null; }
named=$(ask_print_file) || exit 1
vx_drive set-text "$named" 1148 "$(vx_dos_path "$VX_DATA/killed.prn")" >/dev/null
vx_drive press "$named" 1 >/dev/null
vx_until spooled || vx_fail "no spool file in the temporary folder"
viewer=$(pgrep -P "$VX_VIEWER_PID" | head -1)
[ -n "$viewer" ] || vx_fail "no viewer process below $VX_VIEWER_PID"
kill -KILL "$viewer"
vx_until vx_ended "$VX_VIEWER_PID" || vx_fail "the killed viewer did not end"
VX_VIEWER_PID=""
spooled || vx_fail "the killed print left no spool file (it ended before the kill)"
[ -n "$(find "$(vx_settings_dir)" -name 'save*.tmp')" ] || vx_fail "no note of the spool file"
vx_viewer_start "$(vx_dos_path "$VX_DATA/big.png")"
vx_wait_title 'big.png *' >/dev/null
spooled && vx_fail "the start left the killed print's spool file: $(ls "${temp[0]}")"
vx_expect_eq "$(find "$(vx_settings_dir)" -name 'save*.tmp' | wc -l)" 0 "notes after the start"
[ ! -e "$VX_DATA/killed.prn" ] || vx_fail "the killed print wrote its file"

cupsreject VxPDF || vx_fail "cannot make the printer refuse jobs"
vx_mark
vx_command "$CMD_PRINT"
dialog=$(vx_drive wait "title=Print") || vx_fail "no print dialog"
vx_drive press "$dialog" 1 >/dev/null
vx_expect_box Error "Print spooler reported an error."
vx_expect_eq "$(ls "$VX_CUPS_DIR/pdf" | wc -l)" 2 "PDF files after the refused job"
vx_viewer_close
