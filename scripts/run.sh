#!/usr/bin/env bash
# Builds everything and starts Zel under Wine, in a window (on Xvfb when no display is set), from the
# program folder: build/bin, which holds only the program, its modules and its files.
set -euo pipefail
source "$(dirname "$0")/setup.sh"

zel_install_packages
zel_build
trap zel_stop EXIT
zel_start_display
zel_start_wine
if zel_display_has_window_manager; then
    zel_wine_managed_windows Y
fi
wine "$ZEL_BUILD/bin/Zel.exe" "$@"
