#!/usr/bin/env bash
# Installs what Vx needs, builds everything and runs every test:
#   1. scripts/setup.sh (Debian packages; a no-op when all are there);
#   2. the default preset: native tree and the Win32 tree, then all its tests
#      (the Wine tests make their own prefix and, when they need one, X server);
#   3. the sanitizer preset (AddressSanitizer + UndefinedBehaviorSanitizer)
#      and its tests.
# A failing build stops the script; a build that warns, like failing tests,
# does not stop the sanitizer run, and the script ends non-zero if either
# happened.
#
# VX_JOBS sets the parallelism (default: the number of processors).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

jobs=${VX_JOBS:-$(nproc)}
# The Win32 sub-build runs its own build tool: keep it to the same limit.
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs

"$root/scripts/setup.sh"

# failed_output BUILD_DIR: the output of the tests that failed in the last
# run there, so that a failure is explained where the run's end is read.
failed_output() {
    awk '
        /^[0-9]+\/[0-9]+ Testing: / { name = $3; n = 0; inside = 0; next }
        /^Output:$/ { inside = 1; getline; next }
        /^<end of output>$/ { inside = 0; next }
        inside { lines[n++] = $0 }
        /^Test Failed\.$/ {
            print "---- " name " ----"
            for (i = (n > 80 ? n - 80 : 0); i < n; i++) print lines[i]
        }
    ' "$1/Testing/Temporary/LastTest.log" >&2
}

failed=()
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for preset in default asan; do
    echo "== $preset: configure and build"
    # In the C locale the compilers speak English, so their warnings read
    # "warning:" whatever the user's language.
    LC_ALL=C cmake --preset "$preset"
    LC_ALL=C cmake --build --preset "$preset" -j "$jobs" 2>&1 | tee "$log"
    # A new user's build prints no warning: one of the compilers', the
    # linker's or the Win32 tools' fails the run (other lines that hold
    # "warning:" are not theirs).
    if ! python3 "$root/scripts/compiler_warnings.py" "$log" >&2; then
        failed+=("$preset (build warnings)")
    fi
    echo "== $preset: test"
    if ! ctest --preset "$preset" -j "$jobs"; then
        failed+=("$preset")
        echo "== $preset: output of the failed tests" >&2
        failed_output "build/$preset"
    fi
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "failed: ${failed[*]}" >&2
    exit 1
fi
echo "all tests passed"
