#!/usr/bin/env bash
# Takes the README's pictures under Xvfb: the window with its menu and status
# bars, the project sheet showing a verify difference, and the traffic monitor
# after a few commands on a line kept at 9600 baud, in docs/.
set -euo pipefail
source "$(dirname "$0")/common.sh"
ensure_packages xvfb xauth
build_tree "$ROOT/build"
cmake --build "$ROOT/build" --target screenshots
xvfb-run -a -s "-screen 0 1280x900x24" "$ROOT/build/screenshots" "$ROOT/build/stepper-sim" "$ROOT/docs"
