#!/usr/bin/env bash
# The cost of JPEG 2000 streams that claim a large picture and hold no coded
# data: a real code-stream of a small RGB picture (opj_compress, one tile,
# five levels) whose image header now claims W x W, cut right at its first
# SOD (no byte of packets) and 6 bytes after it (a few packet-header bytes
# that reach no code-block of the claimed picture), for W of 4,000 to
# 46,000.
#
# Ours: a full load through iltool (topam, to /dev/null: the load answers 2
# with the picture filled, decoded and written as PAM rows) and iltool info
# (the header-only load). Its floor is filling the picture's bytes: a small
# program that allocates W x W x 3 bytes and sets each (fill). Peer:
# opj_decompress on one thread (its PGX written to /dev/null). Each process
# runs once, pinned to one processor, with a limit of TIMEOUT seconds
# (default 300): processor time, wall time, peak memory, exit status and
# the first message.
#
# Usage: bench/j2k_empty_claims_vs_peers.sh [build-dir] [W...]
#        (default: build/default; 4000 10000 20000 46000)
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_use_build "${1:-}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(4000 10000 20000 46000)
bench_require_files "$iltool"
bench_require_tools opj_compress opj_decompress cc python3
bench_make_work vx_j2k_empty_bench
limit=${TIMEOUT:-300}

# The fill: the floor of a load that writes the picture's bytes.
cat >"$work/fill.c" <<'C'
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    size_t bytes = strtoull(argv[1], NULL, 10);
    unsigned char* p = malloc(bytes);
    if (!p) return 1;
    memset(p, 128, bytes);
    printf("%d\n", p[bytes / 2]);
    free(p);
    return 0;
}
C
cc -O2 -o "$work/fill" "$work/fill.c"

python3 - "$work" <<'PY'
import sys
w, h = 64, 64
data = bytearray()
for y in range(h):
    for x in range(w):
        data += bytes(((x * 4) % 256, (y * 4) % 256, ((x + y) * 2) % 256))
open(sys.argv[1] + "/small.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) + data)
PY
opj_compress -n 5 -i "$work/small.ppm" -o "$work/small.j2k" >/dev/null
for size in "${sizes[@]}"; do
    python3 - "$work/small.j2k" "$work" "$size" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
folder, size = sys.argv[2], int(sys.argv[3])
siz = data.index(b"\xFF\x51")
# Xsiz, Ysiz, then XTsiz, YTsiz: one tile over the claim.
struct.pack_into(">II", data, siz + 6, size, size)
struct.pack_into(">II", data, siz + 22, size, size)
sod = data.index(b"\xFF\x93") + 2
for extra in (0, 6):
    name = "%s/claim-%d-sod+%d.j2k" % (folder, size, extra)
    open(name, "wb").write(data[:sod + extra])
PY
done

# The first line a program writes, but its banners.
first_message() { grep -v -e '^Command ' -e '^$' -e '^\[INFO\]' | head -n 1; }
# As bench_run_once, with the processor time split into user and system
# time: the system time is mostly the page faults of the picture's memory,
# which a machine short of memory makes slow for the fill and the loads
# alike.
run() {
    local name=$1 status=0 user system wall kb message
    shift
    /usr/bin/time -f '%U %S %e %M' -o "$work/time" taskset -c "$bench_cpus" \
        timeout "$limit" "$@" >"$work/messages" 2>&1 || status=$?
    read -r user system wall kb < <(tail -n 1 "$work/time")
    message=$(first_message <"$work/messages" | cut -c1-50 || true)
    [ "$status" = 124 ] && message="(stopped after $limit s)"
    printf "%-26s %-15s %6s %7.2f %7.2f %8.2f %9.1f  %s\n" "$(basename "${file}")" "$name" \
        "$status" "$user" "$system" "$wall" "$(echo "scale=1; $kb / 1024" | bc)" "$message"
}
ln -s /dev/null "$work/peer_0.pgx"
ln -s /dev/null "$work/peer_1.pgx"
ln -s /dev/null "$work/peer_2.pgx"

printf '%-26s %-15s %6s %7s %7s %8s %9s  %s\n' file program status "user s" "sys s" "wall s" \
    "peak MiB" "first message"
for size in "${sizes[@]}"; do
    file="fill-$size x $size x 3"
    run fill "$work/fill" $((size * size * 3))
    for extra in 0 6; do
        file="$work/claim-$size-sod+$extra.j2k"
        run "iltool topam" "$iltool" topam "$file" /dev/null
        run "iltool info" "$iltool" info "$file"
        run opj_decompress opj_decompress -threads 1 -i "$file" -o "$work/peer.pgx"
    done
done
