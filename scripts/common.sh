# Shared by ./run and ./test: install what is missing, then configure and build.
# Source it; it defines ensure_packages and build_tree.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What a build, the tests and the window need from Debian. qt6-tools-dev
# and qt6-l10n-tools build the English translation (Qt6LinguistTools,
# lupdate, lrelease); qt6-translations-l10n has Qt's own words (OK, Yes,
# No, ...) in Chinese. help2man makes the manual pages from the programs'
# --help; python3-jsonschema checks the published JSON Schemas in a test.
# libqt6sql6-sqlite is Qt SQL's SQLite driver, which the production records
# are kept with, libqt6sql6-psql its PostgreSQL driver, for the records a
# line shares (qt6-base-dev has Qt SQL itself, not its drivers). postgresql
# is the server the shared records' tests start of their own; libpq-dev is
# libpq, which reads a shared store's URI and connects on a deadline of ours.
# tzdata has the time zones the records' date tests run stepper-cli in.
# qt6-svg-dev draws the records window's charts, the SVG the report has too.
PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-serialport-dev libgl-dev fonts-noto-cjk
          qt6-tools-dev qt6-l10n-tools qt6-translations-l10n help2man python3-jsonschema
          libqt6sql6-sqlite libqt6sql6-psql postgresql libpq-dev pkgconf tzdata
          qt6-svg-dev)

ensure_packages() {
    local missing=() p
    for p in "${PACKAGES[@]}" "$@"; do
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
