#!/usr/bin/env bash
# The cost of a JPEG 2000 stream whose one tile-part (Psot 0) holds millions
# of SOT-like records after its packets (bench/make_sot_run_streams.py, 48
# MiB): records whose lengths each lead on (Psot 0), and records whose
# lengths end inside the next one (Psot 14). Such a length of 0 is judged
# by a search of the data for tile-parts: its cost is held to a small
# factor of one read of the file.
#
# Ours: a full load through iltool (topam, to /dev/null) and a header-only
# one (iltool info, which walks the tile-part headers); both answer 2 (the
# tile-part's length does not lead to the next tile-part), which counts as
# a run here. Peers: opj_decompress and grk_decompress on one thread each
# (their PGX written to /dev/null); ours on the picture without the run
# (plain.j2k) and one read of the file (cat) as floors. Each pair runs
# interleaved (common.sh): ratio of the medians, peak memory.
#
# Usage: bench/j2k_sot_runs_vs_peers.sh [build-dir]     (default: build/default)
#        RECORDS=n for another count of records (default 4,194,304)
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_use_build "${1:-}"
bench_require_files "$iltool"
bench_require_tools opj_compress opj_decompress grk_decompress convert python3
bench_make_work vx_j2k_sot_runs_bench

python3 "$root/bench/make_sot_run_streams.py" "$work" "${RECORDS:-4194304}"
# Peers write PGX files named after the output: all to /dev/null.
for k in 0 1 2; do ln -s /dev/null "$work/peer_$k.pgx"; done
# Ours answers 2 for the damage, which iltool ends with status 1: checked
# once here, and a run that ends with 0 or 1 is a run.
cat >"$work/ours" <<SH
#!/bin/sh
"$iltool" "\$@" >/dev/null 2>&1
[ \$? -le 1 ]
SH
chmod +x "$work/ours"
for psot in 0 14; do
    for command in "topam $work/sot-run-psot$psot.j2k /dev/null" "info $work/sot-run-psot$psot.j2k"; do
        # shellcheck disable=SC2086
        message=$("$iltool" $command 2>&1 >/dev/null || true)
        case $message in
            *"does not lead to the next tile-part"*) ;;
            *) echo "iltool $command: not the answer expected: $message" >&2; exit 1 ;;
        esac
    done
done

bench_header
for psot in 0 14; do
    file="$work/sot-run-psot$psot.j2k"
    bench_pair "psot$psot topam:opj" "$work/ours topam $file /dev/null" \
        "opj_decompress -threads 1 -i $file -o $work/peer.pgx"
    bench_pair "psot$psot topam:grk" "$work/ours topam $file /dev/null" \
        "grk_decompress -H 1 -i $file -o $work/peer.pgx"
    bench_pair "psot$psot info:grk" "$work/ours info $file" \
        "grk_decompress -H 1 -i $file -o $work/peer.pgx"
    bench_pair "psot$psot topam:plain" "$work/ours topam $file /dev/null" \
        "$work/ours topam $work/plain.j2k /dev/null"
    bench_pair "psot$psot topam:cat" "$work/ours topam $file /dev/null" "cat $file"
done
