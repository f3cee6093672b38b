#!/bin/bash
# Runs tests of a test program from a copy of it in a folder only its owner may enter (mode 700, as a
# home folder is) whose path holds a blank and letters outside ASCII, as a user's clone may lie:
#
#   run-test-copy.sh <test program> <gtest filter>
#
# The program and the modules beside it are copied there; the peers it starts put their run
# folders beside the copy, so a peer that runs as a system account of its own must not need to
# enter them. The copy is removed at the end.
set -euo pipefail

program=${1:?usage: $0 <test program> <gtest filter>}
filter=${2:?usage: $0 <test program> <gtest filter>}
[ -f "$program" ] || { echo "no test program $program" >&2; exit 1; }

parent=$(mktemp -d "${TMPDIR:-/tmp}/zel-copy.XXXXXX")
trap 'rm -rf "$parent"' EXIT
chmod 700 "$parent"
folder="$parent/Zél test копия"
mkdir -m 700 "$folder"
cp "$program" "$folder/"
cp "$(dirname "$program")"/*.dll "$folder/"
echo "Running $(basename "$program") from $folder"
# Not exec: the trap removes the copy once the program has ended.
wine "$folder/$(basename "$program")" --gtest_color=no "--gtest_filter=$filter"
