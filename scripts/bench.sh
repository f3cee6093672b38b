#!/usr/bin/env bash
# Builds everything and runs every benchmark program under Wine, one after another. Each program
# prints its figures beside its reference measured in the same run (memcpy, expat, giflib, libpng
# alone, a minimal window program, a bare round trip, a plain read); after each, the figures the
# README quotes for it are printed, to compare. Names given run only those programs, e.g.
#
#   ./scripts/bench.sh                      # all of them
#   ./scripts/bench.sh JabberBenchmark      # one
#
# The figures are only comparable within one run: run it on an otherwise idle machine.
set -euo pipefail
source "$(dirname "$0")/setup.sh"

ZEL_BENCHMARKS=(CoreBenchmark WexCodecBenchmark JabberBenchmark DaxBenchmark GifBenchmark ShellBenchmark)
ZEL_BENCH_DIR=${ZEL_BENCH_DIR:-$ZEL_BUILD/tests}

wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=("${ZEL_BENCHMARKS[@]}")
for name in "${wanted[@]}"; do
    [[ " ${ZEL_BENCHMARKS[*]} " == *" $name "* ]] ||
        { echo "no benchmark $name (there are: ${ZEL_BENCHMARKS[*]})" >&2; exit 2; }
done

zel_install_packages
zel_build
trap zel_stop EXIT
zel_start_display
zel_start_wine wineprefix-bench

status=0
for name in "${wanted[@]}"; do
    echo
    echo "=== $name ($(date -u '+%H:%M:%S UTC'), load $(cut -d' ' -f1-3 /proc/loadavg))"
    (cd "$ZEL_BENCH_DIR" && wine "./$name.exe") </dev/null || { echo "$name failed (exit $?)"; status=1; }
    echo "--- what the README quotes for $name:"
    python3 "$ZEL_ROOT/scripts/readme_figures.py" "$ZEL_ROOT/README.md" "$name"
done
exit $status
