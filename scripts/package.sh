#!/usr/bin/env bash
# Builds the Debian packages with debhelper from debian/, as a Debian
# developer would: dpkg-buildpackage on a copy of the source, so that the
# work tree is not written and every build starts clean.
#
#   scripts/package.sh [-o DIR] [-S]
#
# -o DIR  where the copy is built and the packages land (default build-pkg;
#         STEPPER_PKG_BUILD too). Emptied first.
# -S      the source package as well (.dsc, .orig.tar.xz, .debian.tar.xz).
#
# Makes stepper-cli, stepper-sim, stepper-setup and their -dbgsym packages;
# prints each package's path, size and Depends. The last line it prints is
# the folder the packages are in, for scripts that call it. Installs what it
# needs when missing (the running and build packages, debhelper).
set -euo pipefail
source "$(dirname "$0")/common.sh"

OUT=${STEPPER_PKG_BUILD:-$ROOT/build-pkg}
SOURCE=0
while getopts "o:S" opt; do
    case $opt in
    o) OUT=$OPTARG ;;
    S) SOURCE=1 ;;
    *) exit 2 ;;
    esac
done
ensure_packages "${PACKAGE_BUILD_PACKAGES[@]}"

version=$(dpkg-parsechangelog -l "$ROOT/debian/changelog" -S Version)
upstream=${version%-*}
rm -rf "$OUT"
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
src=$OUT/stepper-setup-$upstream
copy_source "$src"

if [ "$SOURCE" -eq 1 ]; then
    # The upstream tarball: the source without debian/, dated by the changelog.
    (cd "$OUT" && tar --exclude="stepper-setup-$upstream/debian" --sort=name --owner=0 --group=0 --numeric-owner \
        --mtime="@$(dpkg-parsechangelog -l "$src/debian/changelog" -S Timestamp)" \
        -cJf "stepper-setup_$upstream.orig.tar.xz" "stepper-setup-$upstream")
fi
cd "$src"
export DEB_BUILD_OPTIONS="parallel=${STEPPER_JOBS:-3}${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}"
if ! dpkg-buildpackage -b -us -uc >"$OUT/build.log" 2>&1; then
    tail -n 40 "$OUT/build.log" >&2
    echo "package: dpkg-buildpackage -b failed ($OUT/build.log)" >&2
    exit 1
fi
if [ "$SOURCE" -eq 1 ] && ! dpkg-buildpackage -S -us -uc -d >>"$OUT/build.log" 2>&1; then
    tail -n 40 "$OUT/build.log" >&2
    echo "package: dpkg-buildpackage -S failed ($OUT/build.log)" >&2
    exit 1
fi

for deb in "$OUT"/*.deb; do
    echo "package: $deb, $(stat -c %s "$deb") bytes"
    depends=$(dpkg-deb -f "$deb" Depends)
    [ -n "$depends" ] && echo "  Depends: $depends"
done
[ "$SOURCE" -eq 1 ] && echo "source:  $(ls "$OUT"/*.dsc)"
echo "$OUT"
