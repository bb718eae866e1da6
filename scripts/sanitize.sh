#!/usr/bin/env bash
# Builds the whole tree with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan and runs every test there, headless. Any finding fails the run:
# ASan aborts on its first error, UBSan is made to halt on its first one.
set -euo pipefail
source "$(dirname "$0")/common.sh"
ensure_packages "${TEST_PACKAGES[@]}"
build_tree "$ROOT/build-asan" -DSTEPPER_SANITIZE=ON
cd "$ROOT/build-asan"
export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
ctest --output-on-failure
