#!/usr/bin/env bash
# Takes the README's pictures under Xvfb, with openbox placing the windows as
# a desktop does: the window with its menu and status bars, the project
# sheet showing a verify difference, the traffic monitor after a few
# commands on a line kept at 9600 baud, and the whole screen in each
# language, in docs/. Then once more on a 2560 × 1800 screen at scale 2
# (names ending in -scale2).
set -euo pipefail
source "$(dirname "$0")/common.sh"
ensure_packages xvfb xauth openbox
build_tree "$ROOT/build"
cmake --build "$ROOT/build" --target screenshots
shoot() {  # SCREEN SUFFIX [ENV...]
    local screen=$1 suffix=$2
    shift 2
    xvfb-run -a -s "-screen 0 ${screen}x24" bash -c '
        openbox >/dev/null 2>&1 &
        wm=$!
        sleep 1
        env "$@"
        status=$?
        kill $wm
        exit $status' shots "$@" "$ROOT/build/screenshots" "$ROOT/build/stepper-sim" "$ROOT/docs" "$suffix"
}
shoot 1280x900 ""
shoot 2560x1800 -scale2 QT_SCALE_FACTOR=2
