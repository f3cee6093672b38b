#!/usr/bin/env bash
# Builds everything and runs every test under Wine; exits non-zero on any failure.
set -euo pipefail
source "$(dirname "$0")/setup.sh"

ZEL_TEST_PREFIX=wineprefix-tests
# Set by the watcher below when the wine server ended under the run.
ZEL_SERVER_ENDED="$ZEL_BUILD/wine-server-ended"

# Wine's own server can end in the middle of a run (Wine 8 asserts in its socket polling, given one
# socket twice in one select). Every program it served then waits for it for ever: each test program
# it leaves running would only end at its time limit, and one started next would bring up a session
# of its own on its output pipes. The watcher holds ctest still, ends the session's programs, starts
# the session again and lets ctest go on; the test programs it ended fail and run again at the end.
zel_watch_wine_server() {
    # A background job: nothing it meets may end it.
    set +e +o pipefail
    local server ctest_pid
    for (( ; ; )); do
        server=$(zel_wine_processes server | head -n 1)
        if [ -z "$server" ]; then
            sleep 1
            continue
        fi
        while kill -0 "$server" 2>/dev/null; do sleep 1; done
        echo "$(date -u +%T) the wine server ended" >>"$ZEL_SERVER_ENDED"
        ctest_pid=$(pgrep -P $$ -x ctest)
        [ -n "$ctest_pid" ] && kill -STOP "$ctest_pid"
        [ -n "$ctest_pid" ] && pkill -KILL -P "$ctest_pid"
        zel_wine_processes clients | xargs -r kill -KILL 2>/dev/null
        zel_start_wine "$ZEL_TEST_PREFIX" >/dev/null 2>&1 </dev/null
        [ -n "$ctest_pid" ] && kill -CONT "$ctest_pid"
    done
}

# A hang report's stacks get their functions and source lines on the way out.
zel_run_ctest() {
    ctest --test-dir "$ZEL_BUILD" --output-on-failure -j "$(nproc)" --timeout 900 "$@" 2>&1 |
        python3 "$(dirname "$0")/symbolize_stacks.py" "$ZEL_BUILD/tests"
}

zel_install_packages
zel_build
watcher=
zel_end_run() {
    if [ -n "$watcher" ]; then
        kill "$watcher" 2>/dev/null || true
        wait "$watcher" 2>/dev/null || true
    fi
    zel_stop
}
trap zel_end_run EXIT
zel_start_display
zel_start_wine "$ZEL_TEST_PREFIX"
rm -f "$ZEL_SERVER_ENDED"
zel_watch_wine_server &
watcher=$!

status=0
zel_run_ctest || status=$?
if [ "$status" -ne 0 ] && [ -e "$ZEL_SERVER_ENDED" ]; then
    # Only the test programs it took down run again, once, on a server of their own.
    echo "The wine server ended during the run ($(tr '\n' ' ' <"$ZEL_SERVER_ENDED")); its last words:"
    tail -n 5 "$WINEPREFIX-server.log" 2>/dev/null || true
    echo "The test programs that failed with it run once more:"
    rm -f "$ZEL_SERVER_ENDED"
    status=0
    zel_run_ctest --rerun-failed || status=$?
fi
exit "$status"
