#!/usr/bin/env bash
# The cost of JPEG 2000 streams whose data are much smaller than the picture
# they claim (bench/make_cut_streams.py): JP2 files of one tile of 4048 x
# 100000 with three 10-bit components, cut after their lowest resolutions
# (every code-block above has no data) or after the top of the picture in
# position order (every code-block below has no data), 5/3 and 9/7 each;
# and a 49 KB header of 16,384 components over 32 levels.
#
# Ours: a full load through iltool (topam, to /dev/null: the load's
# decoding, conversion and the PAM rows), whose floor is filling the
# picture, measured on the same claim with a corner of coded data
# (floor.jp2);
# and j2kinfo and iltool info on the header. Peers: opj_decompress and
# grk_decompress on one thread each (their PGX written to /dev/null),
# opj_dump and grk_dump on the header. Each process runs once, pinned to
# one processor, with a limit of TIMEOUT seconds (default 300): processor
# time, wall time, peak memory, exit status and the first message.
#
# Usage: bench/j2k_cut_stream_vs_peers.sh [build-dir]     (default: build/default)
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_use_build "${1:-}"
j2kinfo="$build/tools/j2kinfo"
bench_require_files "$iltool" "$j2kinfo"
bench_require_tools opj_compress opj_decompress grk_decompress opj_dump grk_dump convert python3
bench_make_work vx_j2k_cut_bench
limit=${TIMEOUT:-300}

python3 "$root/bench/make_cut_streams.py" "$work"
# The floor: the same claim cut after the first 4 KB of its packets in
# position order (a corner of coded data, the rest of the picture the level
# shift, filled and written).
python3 - "$work/tall-top-53.jp2" "$work/floor.jp2" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
sod = data.index(b"\xFF\x93") + 2
open(sys.argv[2], "wb").write(data[:sod + 4096])
PY
# Peers write PGX files named after the output: all to /dev/null.
for k in 0 1 2; do ln -s /dev/null "$work/peer_$k.pgx"; done

file_width=20
# The first line a program writes, but its banners.
first_message() { grep -v -e '^Command ' -e '^$' -e '^\[INFO\]' | head -n 1; }
run() { bench_run_once first_message "$@"; }

printf '%-20s %-15s %6s %8s %8s %9s  %s\n' file program status "CPU s" "wall s" "peak MiB" \
    "first message"
for file in "$work"/floor.jp2 "$work"/tall-*.jp2; do
    run "iltool topam" "$iltool" topam "$file" /dev/null
    run opj_decompress opj_decompress -threads 1 -i "$file" -o "$work/peer.pgx"
    run grk_decompress grk_decompress -H 1 -i "$file" -o "$work/peer.pgx"
done
file="$work/many-components.j2k"
run j2kinfo "$j2kinfo" "$file"
run "iltool info" "$iltool" info "$file"
run opj_dump opj_dump -i "$file"
run grk_dump grk_dump -i "$file"
