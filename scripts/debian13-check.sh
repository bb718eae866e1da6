#!/usr/bin/env bash
# Builds the tree on Debian 13 (trixie, Qt 6.8) in a chroot and runs tests
# there: Qt SerialPort changed between Debian 12's Qt 6.4 and Debian 13's
# (a hung-up line reads as no data, not as an error), and the serial link must
# work on both. Slow (a whole Debian and Qt the first time), so neither ./test
# nor CI runs it.
#
#   scripts/debian13-check.sh [-d DIR] [-r REV] [all | CTEST_REGEX]
#
# -d DIR  the chroot (made with debootstrap when it holds no Debian 13 yet;
#         default /var/tmp/stepper-debian13). Kept between runs.
# -r REV  build that commit (git archive) instead of the work tree as it is
#         (tracked files and new ones not ignored).
# Without a test argument it runs the tests that speak to stepper-sim over a
# pseudo-terminal and see it hang up; "all" runs every test, anything else is
# a ctest -R regular expression. Runs as root (debootstrap, chroot, mount).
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

# This machine's own Debian mirror: the first archive (not the security one)
# apt is set up with.
mirror() {
    local uri
    uri=$(grep -hoE '^(URIs:|deb)[[:space:]]+[^[:space:]]+' /etc/apt/sources.list /etc/apt/sources.list.d/*.sources \
              /etc/apt/sources.list.d/*.list 2>/dev/null | awk '{print $2}' | grep -v security | head -n1 || true)
    echo "${uri:-http://deb.debian.org/debian}"
}

if ! grep -qs '^13' "$CHROOT/etc/debian_version" && ! grep -qs trixie "$CHROOT/etc/debian_version"; then
    command -v debootstrap >/dev/null || {
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
    }
    echo "debootstrap trixie into $CHROOT from $(mirror)"
    debootstrap --variant=minbase trixie "$CHROOT" "$(mirror)"
fi

# Mounted for the run, and unmounted again however it ends.
MOUNTS=()
cleanup() {
    local i
    for ((i = ${#MOUNTS[@]} - 1; i >= 0; i--)); do
        umount "${MOUNTS[$i]}" 2>/dev/null || umount -l "${MOUNTS[$i]}" || true
    done
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mountIn() {  # mountIn TARGET mount-arguments...
    local target=$CHROOT$1
    shift
    mkdir -p "$target"
    mountpoint -q "$target" && return 0
    mount "$@" "$target"
    MOUNTS+=("$target")
}
mountIn /proc -t proc proc
# Pseudo-terminals: the simulator's line and the tests' own.
mountIn /dev/pts --bind /dev/pts
[ -e "$CHROOT/dev/ptmx" ] || ln -s pts/ptmx "$CHROOT/dev/ptmx"
mountIn /dev/shm -t tmpfs tmpfs
cp /etc/resolv.conf "$CHROOT/etc/resolv.conf" 2>/dev/null || true

inChroot() { chroot "$CHROOT" /usr/bin/env -i HOME=/root LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }

# The build packages, as on Debian 12; no service started in the chroot.
printf '#!/bin/sh\nexit 101\n' >"$CHROOT/usr/sbin/policy-rc.d"
chmod +x "$CHROOT/usr/sbin/policy-rc.d"
missing=()
for p in "${PACKAGES[@]}"; do
    inChroot dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing in the chroot: ${missing[*]}"
    inChroot apt-get update -qq
    inChroot env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
echo "Debian $(cat "$CHROOT/etc/debian_version"), Qt SerialPort $(inChroot dpkg-query -W -f='${Version}' libqt6serialport6)"

# The source, copied afresh; the build folder beside it is built anew.
SRC=$CHROOT/root/stepper
rm -rf "$SRC" "$CHROOT/root/stepper-build"
mkdir -p "$SRC"
if [ -n "$REV" ]; then
    git -C "$ROOT" archive "$REV" | tar -x -m -C "$SRC"
    echo "Source: $(git -C "$ROOT" rev-parse --short "$REV")"
else
    (cd "$ROOT" && git ls-files -z -c -o --exclude-standard | xargs -0 tar -c --no-recursion) | tar -x -m -C "$SRC"
    echo "Source: the work tree at $(git -C "$ROOT" rev-parse --short HEAD)"
fi

LOG=$CHROOT/root/stepper-build.log
if ! { inChroot cmake -S /root/stepper -B /root/stepper-build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       inChroot cmake --build /root/stepper-build -j"$(nproc)"; } >"$LOG" 2>&1; then
    tail -n 40 "$LOG"
    echo "debian13-check: the build failed ($LOG)" >&2
    exit 1
fi
inChroot sh -c "cd /root/stepper-build && QT_QPA_PLATFORM=offscreen ctest -R '$TESTS' --output-on-failure"
