# Shared by ./run and ./test: install what is missing, then configure and build.
# Source it; it defines ensure_packages and build_tree.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What building and running the tools needs from Debian (./run): CMake,
# Ninja, g++, Qt 6 with Qt SerialPort and Qt SQL's SQLite driver (the
# production records; qt6-base-dev has Qt SQL itself, not its drivers);
# qt6-tools-dev and qt6-l10n-tools build the English translation
# (Qt6LinguistTools, lupdate, lrelease); qt6-translations-l10n has Qt's own
# words (OK, Yes, No, ...) in Chinese; libpq-dev is libpq, which reads a
# shared store's URI and connects on a deadline of ours. fonts-noto-cjk is
# the source of the window's own Song face, which python3-fonttools cuts
# from it. qt6-svg-dev draws the records window's charts, the SVG the
# report has too.
RUN_PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-serialport-dev libgl-dev fonts-noto-cjk python3-fonttools
              qt6-tools-dev qt6-l10n-tools qt6-translations-l10n libqt6sql6-sqlite libpq-dev pkgconf qt6-svg-dev)
# What the tests add (./test): libqt6sql6-psql, Qt SQL's PostgreSQL driver,
# and postgresql, the server the shared records' tests start of their own;
# python3-jsonschema checks the published JSON Schemas; tzdata has the time
# zones the records' date tests run stepper-cli in; help2man makes the
# manual pages from the programs' --help (a build without it makes none).
TEST_PACKAGES=(libqt6sql6-psql postgresql python3-jsonschema tzdata help2man)
# What the Debian packages' build adds (scripts/package.sh): debhelper, and
# what debian/control's Build-Depends names beyond RUN_PACKAGES.
PACKAGE_BUILD_PACKAGES=(debhelper dpkg-dev help2man)
# What packaging/check-package.sh adds: Debian's checkers, debootstrap for
# the chroot it installs the packages into, netpbm for the picture of the
# window there.
PACKAGE_CHECK_PACKAGES=(desktop-file-utils file lintian appstream man-db python3-jsonschema fontconfig debootstrap netpbm)
# Everything ./test needs.
PACKAGES=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}")

# ensure_packages [PACKAGE...]: RUN_PACKAGES and the packages named, installed
# where missing (./test names TEST_PACKAGES).
ensure_packages() {
    local missing=() p
    for p in "${RUN_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# build_tree DIR [cmake options...]
build_tree() {
    local dir=$1
    shift
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir"
}

# copy_source DIR: the work tree as it is (tracked files and new ones not
# ignored) copied to DIR, which is made anew.
copy_source() {
    local dir=$1
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$ROOT" && git ls-files -z -c -o --exclude-standard | xargs -0 tar -c --no-recursion) | tar -x -m -C "$dir"
}

# This machine's own Debian mirror: the first archive (not the security one)
# apt is set up with.
debian_mirror() {
    local uri
    uri=$(grep -hoE '^(URIs:|deb)[[:space:]]+[^[:space:]]+' /etc/apt/sources.list /etc/apt/sources.list.d/*.sources \
              /etc/apt/sources.list.d/*.list 2>/dev/null | awk '{print $2}' | grep -v security | head -n1 || true)
    echo "${uri:-http://deb.debian.org/debian}"
}

# make_chroot DIR SUITE: a minimal Debian SUITE (bookworm, trixie) in DIR by
# debootstrap from the machine's own mirror, unless DIR holds one already;
# services are kept from starting in it. Runs as root.
make_chroot() {
    local dir=$1 suite=$2
    if ! grep -qs "^VERSION_CODENAME=$suite\$" "$dir/etc/os-release"; then
        command -v debootstrap >/dev/null || {
            apt-get update -qq
            DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
        }
        echo "debootstrap $suite into $dir from $(debian_mirror)"
        mkdir -p "$dir"
        if ! debootstrap --variant=minbase "$suite" "$dir" "$(debian_mirror)" >"$dir.debootstrap.log" 2>&1; then
            tail -n 20 "$dir.debootstrap.log" >&2
            return 1
        fi
    fi
    printf '#!/bin/sh\nexit 101\n' >"$dir/usr/sbin/policy-rc.d"
    chmod +x "$dir/usr/sbin/policy-rc.d"
    cp /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
}

# Mounts for a chroot: chroot_prepare DIR mounts /proc, /dev/pts (the
# simulator's pseudo-terminals and the tests' own) and /dev/shm in it;
# chroot_unmount undoes what was mounted, last first. Call chroot_unmount
# from an EXIT trap, so that they go however the script ends.
CHROOT_MOUNTS=()
chroot_mount() {  # chroot_mount DIR TARGET mount-arguments...
    local target=$1$2
    shift 2
    mkdir -p "$target"
    mountpoint -q "$target" && return 0
    mount "$@" "$target"
    CHROOT_MOUNTS+=("$target")
}
chroot_prepare() {
    local dir=$1
    chroot_mount "$dir" /proc -t proc proc
    chroot_mount "$dir" /dev/pts --bind /dev/pts
    [ -e "$dir/dev/ptmx" ] || ln -s pts/ptmx "$dir/dev/ptmx"
    chroot_mount "$dir" /dev/shm -t tmpfs tmpfs
}
chroot_unmount() {
    local i
    for ((i = ${#CHROOT_MOUNTS[@]} - 1; i >= 0; i--)); do
        umount "${CHROOT_MOUNTS[$i]}" 2>/dev/null || umount -l "${CHROOT_MOUNTS[$i]}" || true
    done
    CHROOT_MOUNTS=()
}

# in_chroot DIR COMMAND...: COMMAND in the chroot, with an environment as
# bare as a minimal system's, a container's or a cron job's: HOME and PATH,
# no LANG or any other locale variable.
in_chroot() {
    local dir=$1
    shift
    chroot "$dir" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

# chroot_packages DIR PACKAGE...: the packages installed in the chroot where
# missing, without their recommendations.
chroot_packages() {
    local dir=$1 missing=() p
    shift
    for p in "$@"; do
        in_chroot "$dir" dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing in $dir: ${missing[*]}"
    in_chroot "$dir" apt-get update -qq
    in_chroot "$dir" DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
