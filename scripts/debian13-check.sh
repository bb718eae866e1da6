#!/usr/bin/env bash
# Builds the tree on Debian 13 (trixie, Qt 6.8) in a chroot and runs tests
# there: Qt 6.8, GCC 14, PostgreSQL 17, and Qt SerialPort changed between
# Debian 12's Qt 6.4 and Debian 13's (a hung-up line reads as no data, not as
# an error). Every command runs there with an environment as bare as a
# minimal system's: HOME and PATH, no LANG. .ci/run runs it with "test", so
# that both releases stay green; the chroot is made the first time (a few
# minutes) and kept.
#
#   scripts/debian13-check.sh [-d DIR] [-r REV] [test | all | CTEST_REGEX]
#
# -d DIR  the chroot (made with debootstrap when it holds no Debian 13 yet;
#         default /var/tmp/stepper-debian13). Kept between runs.
# -r REV  build that commit (git archive) instead of the work tree as it is
#         (tracked files and new ones not ignored).
# Without a test argument it runs the tests that speak to stepper-sim over a
# pseudo-terminal and see it hang up; "all" runs every test, "test" runs
# ./test there (every test and the fuzzers, as CI does), anything else is a
# ctest -R regular expression. Runs as root (debootstrap, chroot, mount).
set -euo pipefail
source "$(dirname "$0")/common.sh"

CHROOT=/var/tmp/stepper-debian13
REV=""
while getopts "d:r:" opt; do
    case $opt in
    d) CHROOT=$OPTARG ;;
    r) REV=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
TESTS=${1:-'^(test_session|test_faults|test_first_hour|test_cli_e2e)$'}
[ "$TESTS" = all ] && TESTS=.

[ "$(id -u)" -eq 0 ] || { echo "debian13-check: run as root" >&2; exit 2; }
CHROOT=$(mkdir -p "$CHROOT" && cd "$CHROOT" && pwd)

start=$(date +%s)
make_chroot "$CHROOT" trixie
made=$(date +%s)
trap chroot_unmount EXIT
trap 'exit 130' INT TERM
chroot_prepare "$CHROOT"
inChroot() { in_chroot "$CHROOT" "$@"; }

# What ./test installs, as on Debian 12; no service started in the chroot.
chroot_packages "$CHROOT" "${PACKAGES[@]}"
installed=$(date +%s)
echo "Debian $(cat "$CHROOT/etc/debian_version"), Qt SerialPort $(inChroot dpkg-query -W -f='${Version}' libqt6serialport6)"

# The source, copied afresh; the build folder beside it is built anew.
SRC=$CHROOT/root/stepper
rm -rf "$SRC" "$CHROOT/root/stepper-build"
if [ -n "$REV" ]; then
    mkdir -p "$SRC"
    git -C "$ROOT" archive "$REV" | tar -x -m -C "$SRC"
    echo "Source: $(git -C "$ROOT" rev-parse --short "$REV")"
else
    copy_source "$SRC"
    echo "Source: the work tree at $(git -C "$ROOT" rev-parse --short HEAD)"
fi

if [ "$TESTS" = test ]; then
    # ./test itself: what it installs, the build, every test and the fuzzers.
    status=0
    inChroot ${CI:+CI=$CI} ${STEPPER_FUZZ_SECONDS:+STEPPER_FUZZ_SECONDS=$STEPPER_FUZZ_SECONDS} \
        sh -c 'cd /root/stepper && ./test' || status=$?
    echo "debian13-check: chroot $((made - start)) s, packages $((installed - made)) s, ./test $(($(date +%s) - installed)) s"
    exit $status
fi

LOG=$CHROOT/root/stepper-build.log
if ! { inChroot cmake -S /root/stepper -B /root/stepper-build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       inChroot cmake --build /root/stepper-build -j"${STEPPER_JOBS:-$(nproc)}"; } >"$LOG" 2>&1; then
    tail -n 40 "$LOG"
    echo "debian13-check: the build failed ($LOG)" >&2
    exit 1
fi
built=$(date +%s)
status=0
inChroot sh -c "cd /root/stepper-build && QT_QPA_PLATFORM=offscreen ctest -R '$TESTS' --output-on-failure" || status=$?
echo "debian13-check: chroot $((made - start)) s, packages $((installed - made)) s, build $((built - installed)) s, tests $(($(date +%s) - built)) s"
exit $status
