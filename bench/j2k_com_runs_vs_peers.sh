#!/usr/bin/env bash
# The cost of a JPEG 2000 picture whose last tile-part is followed by
# millions of whole COM segments before the EOC (bench/make_com_run_streams.py,
# 48 MiB): segments a decoder passes over by their lengths, which must cost
# about one read of them, in memory that does not grow with their number.
#
# Ours: a full load through iltool (topam, to /dev/null) and a header-only
# one (iltool info, which walks the tile-part headers), on the code-stream
# and on the same code-stream in a JP2 file; both answer 1 silently (checked
# once here). Peers: opj_decompress and grk_decompress on one thread each
# (their PGX written to /dev/null). grk decodes the stream; opj refuses it
# after reading its tile ("Stream too short, expected SOT"), so its figure
# is a floor of reading the headers and segments, not of decoding: its exit
# status 1 counts as a run. Ours on the picture without the run (plain.j2k)
# and one read of the file (cat) as floors. Each pair runs interleaved
# (common.sh): ratio of the medians, peak memory.
#
# Usage: bench/j2k_com_runs_vs_peers.sh [build-dir]     (default: build/default)
#        RECORDS=n for another count of segments (default 4,194,304)
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_use_build "${1:-}"
bench_require_files "$iltool"
bench_require_tools opj_compress opj_decompress grk_decompress convert python3
bench_make_work vx_j2k_com_runs_bench

python3 "$root/bench/make_com_run_streams.py" "$work" "${RECORDS:-4194304}"
# Peers write PGX files named after the output: all to /dev/null.
for k in 0 1 2; do ln -s /dev/null "$work/peer_$k.pgx"; done
cat >"$work/opj" <<SH
#!/bin/sh
opj_decompress "\$@" >/dev/null 2>&1
[ \$? -le 1 ]
SH
cat >"$work/ours" <<SH
#!/bin/sh
exec "$iltool" "\$@" >/dev/null 2>&1
SH
chmod +x "$work/opj" "$work/ours"
for file in "$work/com-run.j2k" "$work/com-run.jp2"; do
    for command in "topam $file /dev/null" "info $file"; do
        # shellcheck disable=SC2086
        if ! message=$("$iltool" $command 2>&1 >/dev/null) || [ -n "$message" ]; then
            echo "iltool $command: not a silent success: $message" >&2
            exit 1
        fi
    done
done

bench_header
for kind in j2k jp2; do
    file="$work/com-run.$kind"
    bench_pair "$kind topam:opj" "$work/ours topam $file /dev/null" \
        "$work/opj -threads 1 -i $file -o $work/peer.pgx"
    bench_pair "$kind topam:grk" "$work/ours topam $file /dev/null" \
        "grk_decompress -H 1 -i $file -o $work/peer.pgx"
    bench_pair "$kind info:grk" "$work/ours info $file" \
        "grk_decompress -H 1 -i $file -o $work/peer.pgx"
done
file="$work/com-run.j2k"
bench_pair "j2k topam:plain" "$work/ours topam $file /dev/null" "$work/ours topam $work/plain.j2k /dev/null"
bench_pair "j2k topam:cat" "$work/ours topam $file /dev/null" "cat $file"
