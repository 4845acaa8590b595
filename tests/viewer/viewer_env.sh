# shellcheck shell=bash
# Helpers for the viewer's tests under Wine. run_viewer_test.sh sources this
# file, calls vx_case_init, then sources one case script from cases/. Built
# on tests/wine/env.sh (Xvfb, DOS paths, clean-up).
#
# Environment (set by CTest, see CMakeLists.txt):
#   VX_VIEWER           the viewer, vx.exe.so
#   VX_DRIVER           the driver, vxdrive.exe.so (steps: see vxdrive.cpp)
#   VX_VIEWER_WORK_DIR  where the booted prefix and the case folders live
#   VX_COMMANDS         CMD_NAME=value lines made from resources/commands.h:
#                       cases post commands by these names, and a misspelt
#                       name stops the case (set -u)
#
# Each case gets a hard-linked copy of one booted prefix (a boot costs about
# ten seconds, a copy a tenth of one), its own HOME, Xvfb and wineserver, so
# cases can run in parallel and start with no preferences.
#
# A case's time goes into waiting, and waiting is this file's job: a case
# says what it waits for, never how long or how often to look.
# - every step goes through vx_drive (one driver process serves the whole
#   case); a run of steps that needs no shell in between goes in one
#   vx_drive_script;
# - it waits for a state with a driver step that polls (wait, wait-title,
#   wait-gone, wait-enabled, clip-*) or a helper here (vx_until,
#   vx_expect_value, vx_redo, vx_wait_title, vx_expect_screen,
#   vx_expect_change, vx_expect_box, vx_expect_copy, vx_wait_file); every
#   wait ends at one deadline, VX_DEADLINE, long enough for a loaded machine
#   (it costs nothing when the state comes early);
# - a screenshot that is checked is taken in a poll until the window shows
#   what it must (vx_expect_screen, vx_expect_change);
# - the viewer's trace is read through vx_box_texts, vx_trace_has and
#   vx_trace_count;
# - a case sleeps, or gives a step a time of its own (--timeout), only to
#   show that something does not happen, as briefly as that allows, on a
#   line whose comment says so ("# absence: WHY");
# - scripts/check_case_waits.py (CTest waits.viewer_cases) holds every file
#   but this one and tests/wine/env.sh to that form: no sleep or time of its
#   own unmarked, no clock, no polling loop (while, until, a loop left
#   early), no trace read by hand;
# - it starts the viewer once for the checks that fit one start (again only
#   for what the start itself must show: preferences read, a second
#   instance).
#
# Failures read "have X, want Y". VX_KEEP_WINE_TEMP=1 keeps the case folder
# (screenshots in out/, the viewer's output, the prefix) for a look;
# VX_EXTRA_DEBUG adds Wine debug channels to the viewer's log (+psdrv).

# shellcheck source=../wine/env.sh
. "$(dirname "${BASH_SOURCE[0]}")/../wine/env.sh"

VX_DATA=""          # the case's folder for test files
VX_OUT=""           # screenshots, logs
VX_VIEWER_PID=""    # the loader process of the running viewer
VX_VIEWER_LOG=""    # its stderr, where the drawn texts are traced
VX_TRACE_MARK=0     # byte offset into that log; see vx_mark
VX_RUNS=0           # viewer starts so far, to name their logs
VX_BOX_TEXT=""      # text of the last box seen by vx_expect_box
# How long a started viewer may live: past the case's own CTest timeout, so
# that a slow case on a loaded machine is never cut short by its viewer
# vanishing; it only bounds a viewer the case failed to close.
VX_VIEWER_LIFETIME=${VX_VIEWER_LIFETIME:-330}
# How long any wait lasts before the case fails: the one deadline of every
# helper and driver step. It only costs time when the state never comes;
# VX_DEADLINE in the environment lengthens it on a very slow machine.
VX_DEADLINE=${VX_DEADLINE:-120}

vx_fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# CTest counts this status as skipped (SKIP_RETURN_CODE).
vx_skip() {
    echo "SKIP: $*"
    exit 77
}

# vx_expect_eq HAVE WANT WHAT
vx_expect_eq() {
    [ "$1" = "$2" ] || vx_fail "$3: have '$1', want '$2'"
}

# The booted prefix that every case copies, made once under a lock. Its
# stamp names the Wine version and the settings vx_wine_init makes (below),
# so an upgraded Wine or a changed setting boots a new one.
VX_TEMPLATE_SETTINGS='X11 Driver: Managed=N; shell folders ../../../../home'

vx_template_prefix() {
    local template="$VX_VIEWER_WORK_DIR/template"
    local version
    version="$("$VX_WINE_LOADER" --version 2>/dev/null </dev/null); $VX_TEMPLATE_SETTINGS"
    mkdir -p "$VX_VIEWER_WORK_DIR"
    (
        flock 9
        if [ "$(cat "$template/stamp" 2>/dev/null)" = "$version" ]; then
            exit 0
        fi
        rm -rf "$template"
        mkdir -p "$template"
        # Boot in a throw-away root (env.sh cleans it up at the subshell's
        # end) after the server has gone, then keep only the prefix.
        (
            vx_wine_init --display || exit 1
            "$VX_WINESERVER" -k </dev/null >/dev/null 2>&1
            "$VX_WINESERVER" -w </dev/null >/dev/null 2>&1
            mv "$WINEPREFIX" "$template/prefix"
        ) || exit 1
        # The shell folders link to the HOME of the boot: point them at the
        # HOME beside each copy (the case's root holds prefix/ and home/).
        local link
        for link in "$template"/prefix/drive_c/users/*/*; do
            [ ! -L "$link" ] || ln -sfn ../../../../home "$link" || exit 1
        done
        # The files Wine rewrites in place, which each copy gets of its own.
        (cd "$template/prefix" && find . -type f \( -name '*.reg' -o -name '*.ini' \) -printf '%P\0') \
            >"$template/rewritten" || exit 1
        echo "$version" >"$template/stamp"
    ) 9>"$VX_VIEWER_WORK_DIR/template.lock" || vx_fail "cannot boot a Wine prefix"
    echo "$template/prefix"
}

# Sets up the case: folders, environment, prefix copy, Xvfb, wineserver.
vx_case_init() {
    local var
    for var in VX_VIEWER VX_DRIVER VX_VIEWER_WORK_DIR VX_COMMANDS; do
        [ -n "${!var:-}" ] || vx_fail "$var is not set"
    done
    # shellcheck source=/dev/null
    . "$VX_COMMANDS" || vx_fail "cannot read the command names from $VX_COMMANDS"
    [ -f "$VX_VIEWER" ] || vx_fail "no viewer at $VX_VIEWER"
    [ -f "$VX_DRIVER" ] || vx_fail "no driver at $VX_DRIVER"
    local tool
    for tool in Xvfb xdpyinfo import-im6.q16 convert-im6.q16 compare-im6.q16 perl flock fuser; do
        command -v "$tool" >/dev/null || vx_skip "$tool is missing (scripts/setup.sh installs it)"
    done

    local template
    template=$(vx_template_prefix) || exit 1

    VX_WINE_ROOT=$(mktemp -d "$VX_VIEWER_WORK_DIR/case.XXXXXX")
    trap vx_wine_cleanup EXIT
    VX_DATA="$VX_WINE_ROOT/data"
    VX_OUT="$VX_WINE_ROOT/out"
    mkdir -p "$VX_WINE_ROOT/home" "$VX_DATA" "$VX_OUT"

    vx_wine_env
    # The X server starts while the prefix is copied.
    vx_launch_xvfb

    # Hard links share the files (the DLLs make up most of the prefix); the
    # few that Wine rewrites, the registry and the .ini files, get copies of
    # their own so that the template stays as it was. The shell folders'
    # links in the template lead to the copy's own HOME.
    cp -al "$template" "$WINEPREFIX" 2>/dev/null || cp -a "$template" "$WINEPREFIX" ||
        vx_fail "cannot copy the Wine prefix"
    local rewritten
    mapfile -d '' -t rewritten <"${template%/*}/rewritten"
    (cd "$template" && cp --parents --remove-destination -t "$WINEPREFIX" "${rewritten[@]}") ||
        vx_fail "cannot copy the prefix's registry"

    vx_wait_xvfb || exit 1
    "$VX_WINESERVER" -p60 </dev/null >"$VX_OUT/wineserver.log" 2>&1 ||
        vx_fail "wineserver did not start"
    vx_boot_session
    vx_drive_serve
}

# The start of the case's Wine session, which no wait of the case covers.
# The first Wine program of a session has Wine boot it (wineboot, which
# starts the services and the desktop) and runs only once that boot has
# ended, the boot's program gone too; a program started meanwhile waits for
# the boot's end. The serving driver was that first program, its first step
# ("wait class=Vx", the viewer's start) given 30 s beyond the step's own
# time: a boot or a driver start slower than that under a full machine
# failed the case ("gave no answer", "the viewer showed no main window")
# whether or not the viewer came. So a driver program runs alone first and
# the case goes on once it has ended, the session booted; then the serving
# driver starts, and the case's steps, which count from its first answer.
# Both starts have a limit of their own, VX_START_LIMIT, far beyond any seen
# (their times go to out/start.times); a boot that passes it names the
# session's programs still running.
VX_START_LIMIT=${VX_START_LIMIT:-240}
vx_boot_session() {
    local started=${EPOCHREALTIME/./} status=0
    WINEDEBUG=err+all timeout --kill-after=5 "$VX_START_LIMIT" "$VX_WINE_LOADER" "$VX_DRIVER" \
        --timeout 0 count class=Vx </dev/null >"$VX_OUT/boot.out" 2>"$VX_OUT/boot.err" || status=$?
    vx_note_start boot "$started"
    if [ "$status" -ne 0 ] || grep -q "boot event wait timed out" "$VX_OUT/boot.err"; then
        cat "$VX_OUT/boot.err" >&2
        echo "the session's programs:" >&2
        vx_session_programs >&2
        vx_fail "the Wine session did not boot within $VX_START_LIMIT s (status $status)"
    fi
}

# The processes of this case's Wine session, one a line (pid, state, kernel
# wait, command).
vx_session_programs() {
    local proc
    for proc in /proc/[0-9]*; do
        grep -qzxF "WINEPREFIX=$WINEPREFIX" "$proc/environ" 2>/dev/null &&
            ps -o pid=,stat=,wchan:20=,args= -p "${proc#/proc/}" 2>/dev/null
    done
    return 0
}

# vx_note_start WHAT STARTED: adds how long WHAT took since STARTED (in
# microseconds of EPOCHREALTIME) to out/start.times.
vx_note_start() {
    local took=$((${EPOCHREALTIME/./} - $2))
    printf '%s %d.%03d\n' "$1" $((took / 1000000)) $((took % 1000000 / 1000)) >>"$VX_OUT/start.times"
}

# The case's driver: one vxdrive process runs every vx_drive step (its serve
# step), reading requests from one FIFO and answering on another. Starting a
# Wine process takes most of a second on a busy machine, a step mostly a few
# milliseconds. The shell holds both FIFOs open, so that nothing written to
# them is lost while the driver starts. Without it (no FIFOs, or stopped after
# a step that overran) each step starts a driver of its own.
VX_DRIVE_PID=""
VX_DRIVE_REQUESTS=""
VX_DRIVE_REPLIES=""
vx_drive_serve() {
    local requests="$VX_OUT/drive.requests" replies="$VX_OUT/drive.replies"
    mkfifo "$requests" "$replies" || return 0
    exec {VX_DRIVE_REQUESTS}<>"$requests" {VX_DRIVE_REPLIES}<>"$replies"
    local started=${EPOCHREALTIME/./}
    WINEDEBUG=fixme-all "$VX_WINE_LOADER" "$VX_DRIVER" serve "$requests" "$replies" \
        </dev/null >"$VX_OUT/drive.log" 2>&1 &
    VX_DRIVE_PID=$!
    # Serving once it answers a first step.
    VX_DRIVE_SLACK=$VX_START_LIMIT vx_drive --timeout 0 count class=Vx >/dev/null ||
        vx_fail "the serving driver did not start within $VX_START_LIMIT s"
    vx_note_start driver "$started"
}

# Whether the driver serves steps: started, not stopped, and not a zombie
# (kill -0 still finds a dead child that this shell has not reaped).
vx_drive_serving() {
    [ -n "$VX_DRIVE_PID" ] && [ ! -e "$VX_OUT/drive.stopped" ] || return 1
    local stat
    { read -r stat <"/proc/$VX_DRIVE_PID/stat"; } 2>/dev/null || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}

# Stops the serving driver for good: set in a file, so that the calls made
# in subshells and the main shell all see it.
vx_drive_stop_serving() {
    : >"$VX_OUT/drive.stopped"
    kill "$VX_DRIVE_PID" 2>/dev/null || true
}

# The settings folder of the viewer in this prefix: in the application data
# of the one user the boot made (named after the Unix user).
vx_settings_dir() {
    local roaming
    for roaming in "$WINEPREFIX"/drive_c/users/*/AppData/Roaming; do
        printf '%s/Vx\n' "$roaming"
        return 0
    done
    vx_fail "the prefix has no user folder"
}

# vx_drive [--timeout SECONDS] STEP ARGS...: one driver step; prints what
# it prints. Its complaints, and Wine's errors about it, go to the test's
# output only when the step fails. A waiting step waits VX_DEADLINE seconds
# unless told otherwise; a step that has not answered 30 s after its time
# fails with status 124.
vx_drive() {
    if ! vx_drive_serving; then
        vx_drive_once "$@"
        return
    fi
    local out="$VX_OUT/driver.out" err="$VX_OUT/driver.err" timeout=$VX_DEADLINE field text
    if [ "${1:-}" = --timeout ] && [ $# -ge 2 ]; then
        timeout=$2
        shift 2
    fi
    local id="$BASHPID.$SRANDOM" line="" part status
    local deadline=$((SECONDS + ${timeout%.*} + ${VX_DRIVE_SLACK:-30}))
    # Tabs part the fields; a backslash, newline or tab inside one is escaped.
    local request="$id"$'\t'"$timeout"$'\t'"$out"$'\t'"$err"
    for field in "$@"; do
        field=${field//\\/\\\\}
        field=${field//$'\n'/\\n}
        request+=$'\t'"${field//$'\t'/\\t}"
    done
    printf '%s\n' "$request" >&"$VX_DRIVE_REQUESTS"
    # The answer is "ID STATUS"; one with another ID is left over from a step
    # whose caller stopped waiting, and is dropped.
    while :; do
        if IFS= read -r -t 1 part <&"$VX_DRIVE_REPLIES"; then
            line+=$part
            [ "${line%% *}" = "$id" ] && break
            line=""
            continue
        fi
        line+=$part
        if ! vx_drive_serving || ((SECONDS >= deadline)); then
            vx_drive_stop_serving
            echo "vxdrive $* gave no answer (the serving driver is stopped)" >&2
            return 124
        fi
    done
    status=${line#* }
    if [ -s "$out" ]; then
        IFS= read -r -d '' text <"$out" || true
        printf '%s' "$text"
    fi
    if [ "$status" -ne 0 ]; then
        cat "$err" >&2
        echo "vxdrive $* ended with status $status" >&2
    fi
    return "$status"
}

# vx_drive_once ARGS...: vx_drive in a driver process of its own.
vx_drive_once() {
    local err="$VX_OUT/driver.err" status=0 timeout=$VX_DEADLINE
    if [ "${1:-}" = --timeout ] && [ $# -ge 2 ]; then
        timeout=$2
        shift 2
    fi
    : >"$err"
    WINEDEBUG=fixme-all timeout --kill-after=5 "$((${timeout%.*} + 30))" "$VX_WINE_LOADER" "$VX_DRIVER" \
        --timeout "$timeout" "$@" </dev/null 2>"$err" || status=$?
    if [ "$status" -ne 0 ]; then
        cat "$err" >&2
        echo "vxdrive $* ended with status $status" >&2
    fi
    return "$status"
}

# vx_type_field SEL ID TEXT: types into the edit of spin field ID (its id
# is ID + 10) as the user does: a click puts the focus and the caret there,
# the whole text is selected, then TEXT comes character by character ($'\b'
# erases before the caret). Each message is handled before the next step.
vx_type_field() {
    local edit="$1,control=$2/$(($2 + 10))"
    vx_drive send "$edit" 0x201 1 $(((5 << 16) | 5)) >/dev/null &&
        vx_drive send "$edit" 0x202 0 $(((5 << 16) | 5)) >/dev/null &&
        vx_drive send "$edit" 0xB1 0 -1 >/dev/null &&
        vx_drive type "$edit" "$3" >/dev/null || vx_fail "cannot type into field $2"
}

# vx_drive_script FILE: the driver's steps in FILE, one a line, in one driver
# step (vxdrive's script step); what they print on stdout.
vx_drive_script() {
    vx_drive --timeout 30 script "$1"
}

# vx_viewer_start ARGS...: starts the viewer in the background and waits for
# its main window. Its drawn texts are traced to its log (vx_box_texts).
# VX_VIEWER_CPUS, when set, is the processor list it runs on (its work pool
# sizes itself from it): a case that must catch long work while it runs
# makes it take as long on a machine of many processors as on one of few.
vx_viewer_start() {
    VX_RUNS=$((VX_RUNS + 1))
    VX_VIEWER_LOG="$VX_OUT/vx.$VX_RUNS.err"
    VX_TRACE_MARK=0
    WINEDEBUG="-all,trace+text${VX_EXTRA_DEBUG:+,$VX_EXTRA_DEBUG}" timeout --kill-after=5 "$VX_VIEWER_LIFETIME" \
        ${VX_VIEWER_CPUS:+taskset -c "$VX_VIEWER_CPUS"} "$VX_WINE_LOADER" "$VX_VIEWER" "$@" \
        </dev/null >"$VX_OUT/vx.$VX_RUNS.out" 2>"$VX_VIEWER_LOG" &
    VX_VIEWER_PID=$!
    # A busy machine was seen to take over a minute to start Wine's services
    # and the viewer; the wait ends as soon as the window is there.
    vx_drive wait class=Vx >/dev/null ||
        vx_fail "the viewer showed no main window"
}

# vx_viewer_run ARGS...: runs a viewer process to its end (a second instance);
# answers its exit status, 124 when it did not end in time.
vx_viewer_run() {
    VX_RUNS=$((VX_RUNS + 1))
    timeout --kill-after=5 30 "$VX_WINE_LOADER" "$VX_VIEWER" "$@" \
        </dev/null >"$VX_OUT/vx.$VX_RUNS.out" 2>"$VX_OUT/vx.$VX_RUNS.err"
}

# Closes the viewer as the user would (the preferences are written then) and
# waits for its process to end.
vx_viewer_close() {
    [ -n "$VX_VIEWER_PID" ] || return 0
    vx_drive message class=Vx 0x10 >/dev/null || vx_fail "no main window to close"
    vx_until vx_ended "$VX_VIEWER_PID" || vx_fail "the viewer did not end after WM_CLOSE"
    wait "$VX_VIEWER_PID" 2>/dev/null || true
    VX_VIEWER_PID=""
}

# vx_viewer_close_discarding WHAT: closes the viewer over an edited image,
# answering yes to its question on exit (WHAT names the question).
vx_viewer_close_discarding() {
    vx_drive message class=Vx 0x10 >/dev/null || vx_fail "cannot close the viewer"
    vx_answer 6 "$1"
    vx_until vx_ended "$VX_VIEWER_PID" || vx_fail "the viewer did not end"
    VX_VIEWER_PID=""
}

# vx_until COMMAND...: runs COMMAND every 0.05 s until it succeeds (answers
# 0) or the deadline has passed (answers 1).
vx_until() {
    local deadline=$((SECONDS + VX_DEADLINE))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
}

# vx_expect_value WANT WHAT COMMAND...: waits until COMMAND prints WANT (a
# trailing newline aside); fails "WHAT: have '...', want '...'" with the last
# thing it printed.
VX_VALUE=""
vx_expect_value() {
    local want=$1 what=$2
    shift 2
    VX_VALUE=""
    vx_until vx_value_is "$want" "$@" || vx_fail "$what: have '$VX_VALUE', want '$want'"
}

vx_value_is() {
    local want=$1
    shift
    VX_VALUE=$("$@") || true
    [ "$VX_VALUE" = "$want" ]
}

# vx_redo ACTION... -- CHECK...: does ACTION, then looks for a second whether
# CHECK holds, and again until it does or the deadline has passed (answers
# 1). For a request the viewer may drop while it is busy, such as a Next
# while it lists the folder.
vx_redo() {
    local action=() deadline=$((SECONDS + VX_DEADLINE)) next
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        action+=("$1")
        shift
    done
    shift
    while ((SECONDS < deadline)); do
        "${action[@]}" || true
        next=$((${EPOCHREALTIME/./} + 1000000))
        while ((${EPOCHREALTIME/./} < next)); do
            "$@" && return 0
            sleep 0.05
        done
    done
    return 1
}

# vx_title_is SEL GLOB: whether the window's title matches GLOB now.
vx_title_is() {
    # shellcheck disable=SC2053  # a glob
    [[ $(vx_drive title "$1" 2>/dev/null) == $2 ]]
}

# vx_ended PID: whether the process has ended.
vx_ended() {
    ! kill -0 "$1" 2>/dev/null
}

# vx_cancel_dialog SEL WHAT: presses a dialog's Cancel until it goes. A
# dialog ignores presses until it is enabled again after a child dialog or
# box it showed, which a loaded machine can delay past one press.
vx_cancel_dialog() {
    local deadline
    for ((deadline = SECONDS + VX_DEADLINE; SECONDS < deadline; )); do
        vx_drive press "$1" 2 >/dev/null 2>&1 || true
        vx_drive --timeout 10 wait-gone "$1" >/dev/null 2>&1 && return 0
    done
    vx_drive wait-gone "$1" >/dev/null || vx_fail "the $2 stays"
}

# vx_close_menus WHAT: closes every open popup menu with Escape, as the user
# does. Escape closes the open menu nearest the top, one at a time; a key
# that comes while a submenu is going may be dropped with it, so the key
# goes again until its menu has gone.
vx_close_menus() {
    local menu deadline
    for menu in $(vx_drive list 'class=#32768'); do
        for ((deadline = SECONDS + VX_DEADLINE; SECONDS < deadline; )); do
            vx_drive --timeout 1 key "$menu" 0x1b >/dev/null 2>&1 || true
            vx_drive --timeout 2 wait-gone "$menu" >/dev/null 2>&1 && break
        done
    done
    vx_drive wait-gone 'class=#32768' >/dev/null || vx_fail "the $1 stays"
}

# vx_wait_title GLOB: waits until the main window's title matches; prints it.
vx_wait_title() {
    local title
    title=$(vx_drive wait-title class=Vx "$1") ||
        vx_fail "title: have '$title', want '$1'"
    printf '%s\n' "$title"
}

# vx_command ID [WAIT_GLOB]: posts a command to the main window, then waits
# until the title matches WAIT_GLOB when one is given.
vx_command() {
    vx_drive post class=Vx "$1" >/dev/null || vx_fail "cannot post command $1"
    [ $# -lt 2 ] || vx_wait_title "$2" >/dev/null
}

# vx_shot SEL FILE: the client area of a window, from the screen (a popup
# menu's client area is the whole menu).
vx_shot() {
    local rect cx cy cw ch
    rect=$(vx_drive rect "$1") || vx_fail "no window $1 to photograph"
    read -r _ _ _ _ cx cy cw ch <<<"$rect"
    import-im6.q16 -window root -crop "${cw}x${ch}+${cx}+${cy}" +repage "$2" ||
        vx_fail "screenshot failed"
}

# vx_pixel FILE X Y: prints "R G B" of one pixel.
vx_pixel() {
    convert-im6.q16 "$1" -format "%[fx:int(255*p{$2,$3}.r+0.5)] %[fx:int(255*p{$2,$3}.g+0.5)] %[fx:int(255*p{$2,$3}.b+0.5)]" info:
}

# The number of pixels in which two images of the same size differ.
vx_count_differences() {
    compare-im6.q16 -metric AE "$1" "$2" null: 2>&1 || true
}

# Checks on a screenshot for vx_expect_screen: each answers 0 when it holds,
# else sets VX_WHY and answers 1.
VX_WHY=""

# vx_check_pixel FILE X Y "R G B" [TOLERANCE]
vx_check_pixel() {
    local have tol=${5:-0} r g b hr hg hb
    have=$(vx_pixel "$1" "$2" "$3")
    read -r r g b <<<"$4"
    read -r hr hg hb <<<"$have"
    if ((hr - r > tol || r - hr > tol || hg - g > tol || g - hg > tol || hb - b > tol ||
         b - hb > tol)); then
        VX_WHY="pixel ($2, $3) of $(basename "$1"): have '$have', want '$4' (±$tol)"
        return 1
    fi
}

# vx_ink_gaps FILE X0 X1 Y0 Y1: the widths of the clear gaps between the
# marks (text) in the strip [X0, X1) x [Y0, Y1) of a screenshot, left to
# right, then "|" and the widths clear before the first mark and after the
# last; clear is the colour of pixel (X0, Y0).
vx_ink_gaps() {
    convert-im6.q16 "$1" -crop "$(($3 - $2))x$(($5 - $4))+$2+$4" +repage -depth 8 rgb:- |
        python3 -c '
import sys
w, h = int(sys.argv[1]), int(sys.argv[2])
d = sys.stdin.buffer.read()
px = lambda x, y: d[3 * (y * w + x): 3 * (y * w + x) + 3]
ink = [x for x in range(w) if any(px(x, y) != px(0, 0) for y in range(h))]
gaps = [b - a - 1 for a, b in zip(ink, ink[1:]) if b - a > 1]
ends = [ink[0], w - 1 - ink[-1]] if ink else [w, w]
print(" ".join(map(str, gaps)), "|", *ends)
' "$(($3 - $2))" "$(($5 - $4))"
}

# vx_check_size FILE WxH
vx_check_size() {
    local have
    have=$(identify-im6.q16 -format '%wx%h' "$1")
    [ "$have" = "$2" ] && return 0
    VX_WHY="size of $(basename "$1"): have $have, want $2"
    return 1
}

# vx_check_same FILE REFERENCE: the same size and every pixel the same.
vx_check_same() {
    vx_check_size "$1" "$(identify-im6.q16 -format '%wx%h' "$2")" || return 1
    local n
    n=$(vx_count_differences "$1" "$2")
    [ "$n" = 0 ] && return 0
    VX_WHY="$(basename "$1"): have $n pixels that differ from $(basename "$2"), want 0"
    return 1
}

# vx_expect_screen SEL FILE CHECK [ARGS...]: photographs the window's client
# area into FILE until CHECK FILE ARGS... holds. Painting reaches the screen
# some time after the title changed, so one photograph could come too early.
vx_expect_screen() {
    local sel=$1 file=$2 check=$3 deadline
    shift 3
    for ((deadline = SECONDS + VX_DEADLINE; SECONDS < deadline; )); do
        vx_shot "$sel" "$file"
        "$check" "$file" "$@" && return 0
        sleep 0.1
    done
    vx_fail "$VX_WHY"
}

# vx_expect_change SEL FILE BEFORE [CHECK ARGS...]: photographs the window's
# client area into FILE until it differs from the photograph BEFORE (the
# paint has come) and CHECK FILE ARGS..., when given, holds. Photographs are
# told apart by the signature of their pixels.
vx_expect_change() {
    local sel=$1 file=$2 before deadline
    before=$(identify-im6.q16 -format '%#' "$3")
    shift 3
    for ((deadline = SECONDS + VX_DEADLINE; SECONDS < deadline; )); do
        vx_shot "$sel" "$file"
        if [ "$(identify-im6.q16 -format '%#' "$file")" = "$before" ]; then
            VX_WHY="$(basename "$file"): no change from the photograph before"
        elif [ $# = 0 ] || "$1" "$file" "${@:2}"; then
            return 0
        fi
        sleep 0.1
    done
    vx_fail "$VX_WHY"
}

# vx_drop PATH: drops the file (a Unix path) on the main window. The viewer
# takes no drops while it lists the folder of the image it has just opened:
# a refused drop is tried again until a deadline.
vx_drop() {
    local deadline=$((SECONDS + VX_DEADLINE))
    while ((SECONDS < deadline)); do
        vx_drive drop class=Vx "$1" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    vx_fail "the viewer took no drop of $1"
}

# Remembers where the viewer's trace stands: vx_expect_box looks only at the
# texts drawn after the last mark.
vx_mark() {
    VX_TRACE_MARK=$(stat -c %s "$VX_VIEWER_LOG")
}

# The texts the viewer drew (DrawText) since the mark, NUL-separated, read
# back from Wine's trace of them (L"..." with \n, \\, \" and \xxxx escapes).
# A reader may stop at its first match (grep -q): the cases run under
# pipefail, and the writer's broken pipe is not a failure of the texts.
vx_box_texts() {
    tail -c +$((VX_TRACE_MARK + 1)) "$VX_VIEWER_LOG" | perl -ne '
        BEGIN { binmode STDOUT, ":utf8" }
        next unless /:trace:text:DrawTextExW L"(.*)"(?:\.\.\.)?, -?\d+, \[/;
        my $t = $1;
        $t =~ s/\\(n|r|t|"|\\|[0-9a-f]{4})/
            $1 eq "n" ? "\n" : $1 eq "r" ? "\r" : $1 eq "t" ? "\t" :
            length($1) == 4 ? chr(hex($1)) : $1/ge;
        print $t, "\0";' || true
}

# vx_trace_has TEXT: whether the viewer's trace holds TEXT since the mark.
vx_trace_has() {
    grep -qF -- "$1" < <(tail -c +$((VX_TRACE_MARK + 1)) "$VX_VIEWER_LOG")
}

# vx_trace_count TEXT: how many lines of the viewer's whole trace hold TEXT.
vx_trace_count() {
    grep -cF -- "$1" "$VX_VIEWER_LOG" || true
}

# vx_show_box_texts: lists the texts drawn since the mark on the error
# stream, for a failure that waited for one of them.
vx_show_box_texts() {
    echo "texts drawn since the mark:" >&2
    vx_box_texts | tr '\0' '\n' | sed 's/^/  | /' >&2
}

# vx_expect_box KIND PREFIX [PART...]: waits for the "Vx KIND" box (Error,
# Warning, Information), checks that it shows a text that starts with PREFIX
# and holds every PART, keeps that text in VX_BOX_TEXT and closes the box
# with its OK button.
vx_expect_box() {
    local kind=$1 prefix=$2
    shift 2
    local box text part ok deadline
    box=$(vx_drive wait "title=Vx $kind") || vx_fail "no 'Vx $kind' box"
    for ((deadline = SECONDS + VX_DEADLINE; SECONDS < deadline; )); do
        while IFS= read -r -d '' text; do
            ok=1
            [[ $text == "$prefix"* ]] || ok=0
            for part in "$@"; do
                [[ $text == *"$part"* ]] || ok=0
            done
            if [ "$ok" = 1 ]; then
                # shellcheck disable=SC2034  # read by the cases
                VX_BOX_TEXT=$text
                vx_drive press "$box" 1 >/dev/null || vx_fail "cannot press OK"
                vx_drive wait-gone "$box" >/dev/null || vx_fail "the 'Vx $kind' box stays"
                return 0
            fi
        done < <(vx_box_texts)
        sleep 0.05
    done
    vx_show_box_texts
    vx_fail "'Vx $kind' box: want a text starting with '$prefix'${*:+ and holding: $*}"
}

# vx_answer BUTTON WHAT: waits for the "Vx Confirmation" box and answers it
# with its button (6 yes, 7 no, 2 cancel); WHAT names the question in the
# failures.
vx_answer() {
    local box
    box=$(vx_drive wait "title=Vx Confirmation") || vx_fail "no $2"
    vx_drive press "$box" "$1" >/dev/null || vx_fail "cannot answer the $2"
    vx_drive wait-gone "$box" >/dev/null || vx_fail "the $2 stays"
}

# vx_expect_copy REFERENCE WHAT: copies the shown image until it equals
# $VX_DATA/REFERENCE (the commands before it are handled some time after they
# were sent).
vx_expect_copy() {
    local deadline
    for ((deadline = SECONDS + VX_DEADLINE; SECONDS < deadline; )); do
        vx_drive clip-empty
        vx_command "$CMD_COPY"
        vx_drive clip-dib "$(vx_dos_path "$VX_OUT/clip.bmp")" >/dev/null ||
            vx_fail "$2: Copy left no bitmap"
        vx_check_same "$VX_OUT/clip.bmp" "$VX_DATA/$1" && return 0
        sleep 0.1
    done
    vx_fail "$2: $VX_WHY"
}

# vx_open_save_dialog ROW [COMMAND]: the save dialog of the Save command (or
# of COMMAND), with the type of that row of the save list chosen; the
# dialog's handle in VX_SAVE_DIALOG.
VX_SAVE_DIALOG=""
vx_open_save_dialog() {
    local combo
    vx_command "${2:-$CMD_SAVE_IMAGE}"
    VX_SAVE_DIALOG=$(vx_drive wait "title=Save image file") || vx_fail "no save dialog"
    combo=$(vx_drive children "$VX_SAVE_DIALOG" |
        awk '$2 == 1136 && $3 == "ComboBox" { print $1; exit }')
    [ -n "$combo" ] || vx_fail "no type list"
    vx_drive message "$combo" 0x14E "$1" >/dev/null # CB_SETCURSEL
    # Wine's dialog takes the type on CBN_SELENDOK.
    vx_drive post "$VX_SAVE_DIALOG" $((1136 + (9 << 16))) "$combo" >/dev/null
}

# vx_wait_file FILE: waits until the save thread has written the file: it
# is there and no process holds it open any more (it appears before its
# last rows are written).
vx_wait_file() {
    vx_until vx_file_written "$1" || vx_fail "no file $(basename "$1")"
}

vx_file_written() {
    [ -s "$1" ] && ! fuser -s "$1" 2>/dev/null
}

# vx_now STEP ARGS...: a driver step that looks once and waits for nothing:
# a window that is not there now is not waited for. For a window that the
# viewer may close by itself at any moment (a dialog that the end of a
# folder scan closes), on which a step would otherwise wait until the
# deadline.
vx_now() {
    vx_drive --timeout 0 "$@"
}

# vx_gone SEL: whether no visible window matches SEL now (a probe, no wait).
vx_gone() {
    [ -z "$(vx_drive list "$1")" ]
}

# vx_other_window SEL [HANDLE...]: whether a visible window that matches SEL
# and is none of the HANDLEs is there now (a probe, no wait); the topmost
# such in VX_OTHER. For a window that comes beside others of its kind (a
# submenu beside its menu) or in the place of one (a window opened again).
VX_OTHER=""
vx_other_window() {
    local sel=$1 window
    shift
    VX_OTHER=""
    for window in $(vx_drive list "$sel"); do
        [[ -n $VX_OTHER || " $* " == *" $window "* ]] || VX_OTHER=$window
    done
    [ -n "$VX_OTHER" ]
}

# vx_text_drawn TEXT: whether the viewer has drawn a text holding TEXT since
# the mark (a probe, no wait).
vx_text_drawn() {
    local text found=1
    while IFS= read -r -d '' text; do
        [[ $text != *"$1"* ]] || found=0
    done < <(vx_box_texts)
    return "$found"
}

# vx_trace_end: where the viewer's trace ends now. vx_mark_at OFFSET puts the
# mark there later: for texts drawn after that point that a step the case
# must take first (closing a box) could otherwise hide behind a new mark.
vx_trace_end() {
    stat -c %s "$VX_VIEWER_LOG"
}

vx_mark_at() {
    VX_TRACE_MARK=$1
}

# vx_check_style FILE light|dark: a check for vx_expect_screen: a quarter of
# the photograph or more shows the style's greys (window, face, field) and
# some of it the style's text colour: the window has painted itself, text
# and all, in that style.
vx_check_style() {
    local greys text share count
    case $2 in
        light) greys="224 212 200" text=64 ;;
        dark) greys="40 56 64" text=192 ;;
        *) vx_fail "vx_check_style: no style '$2'" ;;
    esac
    read -r share count < <(convert-im6.q16 "$1" -depth 8 -format %c histogram:info:- |
        awk -v greys=" $greys " -v text="$text" '
        { split($2, c, /[(),]/); n = $1 + 0; all += n
          grey = c[2] == c[3] && c[3] == c[4]
          if (grey && index(greys, " " c[2] " ")) style += n
          if (grey && c[2] == text) count = n }
        END { print int(100 * style / all), count + 0 }')
    if ((share < 25)); then
        VX_WHY="$(basename "$1"): $share % of it in the $2 style's greys, want 25 % or more"
        return 1
    fi
    ((count > 0)) || { VX_WHY="$(basename "$1"): no text in the $2 style's colour"; return 1; }
}

# vx_shot_settled SEL FILE [BEFORE]: photographs the window's client area
# into FILE once its paint has reached the screen: until a photograph of
# more than one colour (drawn on) is the same as the one before it (drawn
# whole) and, when the photograph BEFORE is given, unlike that one (the
# paint asked for has come). For screenshots kept to be looked at; a check
# of the screen is vx_expect_screen's.
vx_shot_settled() {
    local before=""
    [ $# -lt 3 ] || before=$(identify-im6.q16 -format '%#' "$3")
    VX_SHOT_LAST=""
    vx_until vx_shot_painted "$1" "$2" "$before" || vx_fail "$VX_WHY"
}

VX_SHOT_LAST=""
vx_shot_painted() {  # SEL FILE BEFORE
    local sum colours last=$VX_SHOT_LAST
    vx_shot "$1" "$2"
    read -r sum colours <<<"$(identify-im6.q16 -format '%# %k' "$2")"
    VX_SHOT_LAST=$sum
    if ((colours < 2)); then
        VX_WHY="$(basename "$2"): one colour, nothing drawn yet"
    elif [ "$sum" = "$3" ]; then
        VX_WHY="$(basename "$2"): no change from the photograph before"
    elif [ "$sum" != "$last" ]; then
        VX_WHY="$(basename "$2"): still being painted"
    else
        return 0
    fi
    return 1
}

# vx_expect_copy_differs REFERENCE WHAT: copies the shown image until it
# differs from $VX_DATA/REFERENCE (an edit sent before has been made); the
# copy stays in $VX_OUT/clip.bmp.
vx_expect_copy_differs() {
    vx_until vx_copy_differs "$1" || vx_fail "$2: the shown image stays $1"
}

vx_copy_differs() {
    vx_drive clip-empty
    vx_command "$CMD_COPY"
    vx_drive clip-dib "$(vx_dos_path "$VX_OUT/clip.bmp")" >/dev/null || vx_fail "Copy left no bitmap"
    ! vx_check_same "$VX_OUT/clip.bmp" "$VX_DATA/$1"
}
