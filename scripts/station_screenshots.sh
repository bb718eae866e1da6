#!/usr/bin/env bash
# Takes the README's pictures of the production station and its records
# under Xvfb, in docs/: station.png, station-en.png and records.png.
set -euo pipefail
source "$(dirname "$0")/common.sh"
ensure_packages xvfb xauth
build_tree "$ROOT/build"
cmake --build "$ROOT/build" --target station-screenshots
xvfb-run -a -s "-screen 0 1280x900x24" "$ROOT/build/station-screenshots" "$ROOT/docs"
