#!/usr/bin/env bash
# Takes the README's pictures of a shift at a glance, in docs/: stats.png,
# the records window's 统计 view under Xvfb, and report.png, the report
# stepper-cli report --html writes over the same records, in headless
# Chromium. The shift is a day in Asia/Shanghai.
set -euo pipefail
source "$(dirname "$0")/common.sh"
ensure_packages xvfb xauth chromium
build_tree "$ROOT/build"
cmake --build "$ROOT/build" --target report-screenshots stepper-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=Asia/Shanghai
xvfb-run -a -s "-screen 0 1280x1500x24" "$ROOT/build/report-screenshots" "$work"
cp "$work/stats.png" "$ROOT/docs/stats.png"
"$ROOT/build/stepper-cli" report --records "$work/shift.sqlite" --since 2026-12-15 --until 2026-12-15 \
    --html "$work/report.html"
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --screenshot="$ROOT/docs/report.png" \
    --window-size=1000,1400 "file://$work/report.html"
echo "wrote $ROOT/docs/stats.png $ROOT/docs/report.png"
