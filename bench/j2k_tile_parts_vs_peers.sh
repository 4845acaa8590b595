#!/usr/bin/env bash
# The cost of JPEG 2000 streams of many tile-parts (bench/make_tile_part_streams.py):
# 4,096 tile-parts of 16 x 16 pixels, intact and with every tile-part length
# one byte too long (the search for each next tile-part once cost the
# square of the file), and a header claiming 61,976 tiles of which one
# brings data (each other tile costs its fill), beside the same claim in
# one tile (the fill alone).
#
# Ours: a full load through iltool (topam, to /dev/null) and a header-only
# one (iltool info, which walks the tile-part headers). Peers:
# opj_decompress and grk_decompress on one thread each (their PGX written
# to /dev/null). Each process runs once, pinned to one processor, with a
# limit of TIMEOUT seconds (default 300): processor time, wall time, peak
# memory, exit status and the first message.
#
# Usage: bench/j2k_tile_parts_vs_peers.sh [build-dir]     (default: build/default)
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_use_build "${1:-}"
bench_require_files "$iltool"
bench_require_tools opj_compress opj_decompress grk_decompress convert python3
bench_make_work vx_j2k_tile_parts_bench
limit=${TIMEOUT:-300}

python3 "$root/bench/make_tile_part_streams.py" "$work"
# Peers write PGX files named after the output: all to /dev/null.
for k in 0 1 2; do ln -s /dev/null "$work/peer_$k.pgx"; done

file_width=18
# The first error, warning or result other than a whole load's.
first_message() {
    grep -v -e '^Command ' -e '^$' -e '^\[INFO\]' -e '^result: 1' |
        grep -i -e error -e warning -e result | head -n 1
}
run() { bench_run_once first_message "$@"; }

printf '%-18s %-15s %6s %8s %8s %9s  %s\n' file program status "CPU s" "wall s" "peak MiB" \
    "first message"
for file in "$work"/parts.j2k "$work"/parts-psot1.j2k "$work"/absent-floor.j2k "$work"/absent.j2k; do
    run "iltool topam" "$iltool" topam "$file" /dev/null
    run "iltool info" "$iltool" info "$file"
    run opj_decompress opj_decompress -threads 1 -i "$file" -o "$work/peer.pgx"
    run grk_decompress grk_decompress -H 1 -i "$file" -o "$work/peer.pgx"
done
