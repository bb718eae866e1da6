#!/usr/bin/env bash
# Builds the Debian package stepper-setup_<version>_<arch>.deb: a Release
# build of the three programs in build-pkg, then CPack. Installs what it needs
# when missing (dpkg-shlibdeps from dpkg-dev works out the Depends line; CPack
# finds the programs in the package with `file`).
#
#   scripts/package.sh            # prints the package's path, size and Depends
#
# The last line it prints is the package's path, for scripts that call it.
set -euo pipefail
source "$(dirname "$0")/common.sh"
ensure_packages dpkg-dev file

BUILD=${STEPPER_PKG_BUILD:-$ROOT/build-pkg}
# Only what is installed is built, the three programs and the files made
# for the package (manual pages, changelog, schemas): the preinstall step is
# kept from building everything else (tests, benchmarks).
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$BUILD" --target stepper-setup stepper-cli stepper-sim stepper-package-files

cd "$BUILD"
rm -f stepper-setup_*.deb
cpack -G DEB >cpack.log 2>&1 || { cat cpack.log >&2; exit 1; }

deb=$(ls "$BUILD"/stepper-setup_*.deb)
echo "package: $deb"
echo "size:    $(stat -c %s "$deb") bytes ($(du -h "$deb" | cut -f1))"
echo "$(dpkg-deb -f "$deb" Depends | sed 's/^/Depends: /')"
echo "$deb"
