#!/usr/bin/env bash
# Builds the Debian packages with scripts/package.sh (debhelper), twice, and
# checks what a user would get:
#   - the two builds are byte-identical, and the source package builds;
#   - the control fields: versions with the Debian revision, Maintainer,
#     Homepage, the split (stepper-cli and stepper-sim bring no graphical
#     library, stepper-setup the platform plugins), -dbgsym packages;
#   - unpacked into a scratch root with dpkg -x: the programs start (the
#     window's --help with no display at all, its window offscreen);
#     stepper-cli reads and writes a project through stepper-sim; the menu
#     entry, icons, completion, manual pages, AppStream metadata, JSON
#     Schemas and the window's own font;
#   - lintian --pedantic -I over every package reports nothing but the tags
#     listed below, each with its reason;
#   - in a chroot of Debian 12 that never built the project (debootstrap from
#     the machine's mirror, kept in /var/tmp/stepper-bookworm or -d DIR):
#     apt-get install ./stepper-cli_*.deb alone brings no Qt Gui or Widgets,
#     and stepper-cli write and station work there against stepper-sim; then
#     stepper-setup without any CJK font package, whose window under Xvfb is
#     saved as build-pkg/window-no-cjk-font.png; purging leaves nothing.
# Ends with "N passed, N failed" and fails on any failure.
#
#   packaging/check-package.sh [-d CHROOT]
#
# Installs what it needs when missing (as root, or through sudo); the chroot
# needs root.
set -euo pipefail
start=$(date +%s)
source "$(dirname "$0")/../scripts/common.sh"
CHROOT=/var/tmp/stepper-bookworm
while getopts "d:" opt; do
    case $opt in
    d) CHROOT=$OPTARG ;;
    *) exit 2 ;;
    esac
done
ensure_packages "${PACKAGE_BUILD_PACKAGES[@]}" "${PACKAGE_CHECK_PACKAGES[@]}"

# lintian's tags that are right for these packages, each with why.
ACCEPTED_TAGS=(
    # Not uploaded to Debian's archive: there is no bug asking for the
    # package for its first changelog entry to close.
    initial-upload-closes-no-bugs
    # The window's own font is a subset of the Song face holding only the
    # tool's characters; in a fonts-* package, or under /usr/share/fonts,
    # fontconfig would offer it to every program as a face of its own.
    font-in-non-font-package
    font-outside-font-dir
    # The upstream is this very repository, released with its packaging:
    # there are no upstream tarballs elsewhere for uscan to watch.
    debian-watch-file-is-missing
    # The font's licence, SIL OFL 1.1, is for a file the build makes
    # (StepperSong-*.otf from fonts-noto-cjk), which no Files: paragraph
    # of the source can name; the header's Comment says what it covers.
    unused-license-paragraph-in-dep5-copyright
)

OUT=$ROOT/build-pkg
log=$(mktemp)
scratch=$(mktemp -d)
sim_pid=""
chroot_pids=()
stop() {  # stop PID...: the processes ended and waited for
    local pid
    for pid in "$@"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
cleanup() {
    [ -n "$sim_pid" ] && stop "$sim_pid"
    stop "${chroot_pids[@]}"
    chroot_unmount
    rm -rf "$scratch" "$log"
}
trap cleanup EXIT

passed=0
failed=0
check() {  # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@" >/dev/null 2>&1; then
        passed=$((passed + 1))
        echo "ok   $what"
    else
        failed=$((failed + 1))
        echo "FAIL $what"
    fi
}
# check_shown DESCRIPTION COMMAND...: as check, and prints what the command
# said when it fails.
check_shown() {
    local what=$1 out
    shift
    if out=$("$@" 2>&1); then
        passed=$((passed + 1))
        echo "ok   $what"
    else
        failed=$((failed + 1))
        echo "FAIL $what"
        sed 's/^/     /' <<<"$out"
    fi
}
# output_has PATTERN COMMAND...: the command exits 0 and prints PATTERN.
output_has() {
    local pattern=$1 out
    shift
    out=$("$@" 2>&1) && grep -q -- "$pattern" <<<"$out"
}
timed() {  # timed WHAT SINCE: prints how long WHAT took since SINCE (date +%s)
    echo "== $1 took $(($(date +%s) - $2)) s"
}

echo "== building the packages twice (scripts/package.sh), the source package with the first"
t=$(date +%s)
if ! "$ROOT/scripts/package.sh" -S -o "$OUT" >"$log" 2>&1; then
    cat "$log"
    echo "scripts/package.sh failed"
    exit 1
fi
timed "the first build" "$t"
t=$(date +%s)
if ! "$ROOT/scripts/package.sh" -o "$OUT/second" >"$log" 2>&1; then
    cat "$log"
    echo "scripts/package.sh (second build) failed"
    exit 1
fi
timed "the second build" "$t"

version=$(dpkg-parsechangelog -l "$ROOT/debian/changelog" -S Version)
upstream=${version%-*}
arch=$(dpkg --print-architecture)
deb_of() { echo "$OUT/${1}_${version}_$arch.deb"; }
identical() {  # identical DEB: the second build's DEB is the same bytes
    cmp -s "$OUT/$1" "$OUT/second/$1"
}
for p in stepper-cli stepper-sim stepper-setup; do
    for d in "$p" "$p-dbgsym"; do
        check "$d: built" test -f "$(deb_of "$d")"
        check "$d: the two builds are byte-identical" identical "$(basename "$(deb_of "$d")")"
    done
done
check "source package built" test -f "$OUT/stepper-setup_$version.dsc"

# The control fields.
field() { dpkg-deb -f "$(deb_of "$1")" "$2"; }
qt_names() {  # qt_names PACKAGE: the Qt libraries and plugins its Depends names
    field "$1" Depends | tr ',|' '\n\n' | sed 's/^ *//; s/ .*//' | grep -E '^(libqt6|qt6-)' | sort -u | tr '\n' ' '
}
for p in stepper-cli stepper-sim stepper-setup; do
    check "$p: Version $version, with a Debian revision" test "$(field "$p" Version)" = "$version"
    check "$p: Section electronics" test "$(field "$p" Section)" = electronics
    check "$p: Maintainer set, not a placeholder of example.com" \
        bash -c 'm=$1; [ -n "$m" ] && ! grep -q "example.com" <<<"$m"' _ "$(field "$p" Maintainer)"
    check "$p: Homepage" test -n "$(field "$p" Homepage)"
done
# Debian 13 names the 64-bit-time libraries with t64.
check "stepper-cli: Depends on Qt Core, SerialPort, Sql and the SQLite driver" \
    bash -c 'grep -qE "\blibqt6core6(t64)?\b" <<<"$1" && grep -q "\blibqt6serialport6" <<<"$1" && grep -q "\blibqt6sql6-sqlite\b" <<<"$1"' _ "$(field stepper-cli Depends)"
check "stepper-cli: no Gui, Widgets or platform plugins (Qt: $(qt_names stepper-cli))" \
    bash -c '! grep -qE "libqt6gui6|libqt6widgets6|qt6-qpa-plugins" <<<"$1"' _ "$(field stepper-cli Depends)"
check "stepper-cli: the PostgreSQL driver recommended, not a Depends" \
    bash -c 'grep -q "\blibqt6sql6-psql\b" <<<"$1" && ! grep -q "psql" <<<"$2"' _ "$(field stepper-cli Recommends)" "$(field stepper-cli Depends)"
check "stepper-sim: no Qt at all" test -z "$(qt_names stepper-sim)"
check "stepper-setup: Depends on Qt Widgets and the platform plugins" \
    bash -c 'grep -qE "\blibqt6widgets6(t64)?\b" <<<"$1" && grep -q "\bqt6-qpa-plugins\b" <<<"$1"' _ "$(field stepper-setup Depends)"
check "stepper-setup: no CJK font package needed (none in Depends or Recommends)" \
    bash -c '! grep -q "fonts-" <<<"$1$2"' _ "$(field stepper-setup Depends)" "$(field stepper-setup Recommends)"

for p in stepper-cli stepper-sim stepper-setup; do
    dpkg -x "$(deb_of "$p")" "$scratch"
done
bin=$scratch/usr/bin
share=$scratch/usr/share
for p in stepper-setup stepper-cli stepper-sim; do
    check "usr/bin/$p is an executable" test -x "$bin/$p"
    check "usr/bin/$p finds every library" bash -c '! ldd "$1" | grep -q "not found"' _ "$bin/$p"
done

# The programs, run from the scratch root against the system's Qt.
check "stepper-cli --help" output_has "Usage: stepper-cli COMMAND" env -u LC_ALL -u LC_MESSAGES LANG=en_US.UTF-8 LANGUAGE= "$bin/stepper-cli" --help
check "stepper-cli --help in Chinese" output_has "用法：stepper-cli" env -u LC_ALL -u LC_MESSAGES LANG=zh_CN.UTF-8 LANGUAGE= "$bin/stepper-cli" --help
check "stepper-cli --version" output_has "^stepper-cli $upstream\$" "$bin/stepper-cli" --version
# No display of any kind: --help and --version must not reach for one.
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
check "stepper-setup --help without a display" output_has "Usage: .*stepper-setup" "${nodisplay[@]}" "$bin/stepper-setup" --help
check "stepper-setup --version without a display" output_has "^stepper-setup $upstream\$" "${nodisplay[@]}" "$bin/stepper-setup" --version
check "stepper-setup shows its window (offscreen) and quits" \
    env QT_QPA_PLATFORM=offscreen timeout 30 "$bin/stepper-setup" --quit-when-shown
check "stepper-sim --help" output_has "Usage: stepper-sim" "$bin/stepper-sim" --help

# The installed command-line tool against the installed simulated controller.
"$bin/stepper-sim" </dev/null >"$scratch/sim.log" 2>&1 &
sim_pid=$!
device=""
for _ in $(seq 50); do
    device=$(sed -n 's/^device //p' "$scratch/sim.log" | head -n 1)
    [ -n "$device" ] && break
    sleep 0.1
done
check "stepper-sim opens a pseudo-terminal" test -c "$device"
check "stepper-cli reads project 1 from stepper-sim" \
    timeout 30 "$bin/stepper-cli" read --port "$device" --project 1 --output "$scratch/project1.json"
check "stepper-cli writes it back with --verify" \
    timeout 30 "$bin/stepper-cli" write --port "$device" "$scratch/project1.json" --verify

desktop=$share/applications/stepper-setup.desktop
check "menu entry installed" test -f "$desktop"
check "desktop-file-validate passes" desktop-file-validate "$desktop"
check "menu entry: Exec=stepper-setup" grep -qx "Exec=stepper-setup" "$desktop"
check "menu entry: Icon=stepper-setup" grep -qx "Icon=stepper-setup" "$desktop"
check "menu entry: Name in English" grep -qx "Name=Stepper Controller Setup" "$desktop"
check "menu entry: Name in Chinese" grep -qx "Name\[zh_CN\]=数码管控制器设定软件" "$desktop"

icons=$share/icons/hicolor
check "scalable icon is an SVG" output_has "SVG" file -b "$icons/scalable/apps/stepper-setup.svg"
for size in 16 32 48 64 128 256; do
    check "${size}x${size} icon is a ${size} x ${size} PNG" \
        output_has "PNG image data, $size x $size" file -b "$icons/${size}x${size}/apps/stepper-setup.png"
done

completion=$share/bash-completion/completions/stepper-cli
check "bash completion installed" test -f "$completion"
check "bash completion parses" bash -n "$completion"
check "bash completion registers itself for stepper-cli" \
    bash -c 'source "$1" && complete -p stepper-cli' _ "$completion"

# What Debian asks of every package: the copyright file and the changelogs.
for p in stepper-cli stepper-sim stepper-setup; do
    doc=$share/doc/$p
    check "$p: copyright file in Debian's machine-readable format" \
        grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" "$doc/copyright"
    check "$p: changelog.Debian.gz parses, newest entry $version" \
        bash -c 'test "$(zcat "$1" | dpkg-parsechangelog -l - -S Version)" = "$2"' _ "$doc/changelog.Debian.gz" "$version"
    check "$p: changelog.gz is the release history, newest $upstream" \
        bash -c 'zcat "$1" | grep -qx "$2 (.*)"' _ "$doc/changelog.gz" "$upstream"
done
doc=$share/doc/stepper-setup
check "copyright file names the MIT licence (Expat) and its holder" \
    bash -c 'grep -qx "License: Expat" "$1" && grep -q "^Copyright: .*the stepper setup tool'"'"'s authors" "$1"' _ "$doc/copyright"
check "copyright file has the font's licence, SIL OFL 1.1" \
    bash -c 'grep -qx "License: OFL-1.1" "$1" && grep -q "SIL OPEN FONT LICENSE Version 1.1" "$1"' _ "$doc/copyright"
for p in stepper-cli stepper-setup; do
    check "$p: README.Debian on the dialout group" grep -q "adduser USER dialout" "$share/doc/$p/README.Debian"
done

# The window's own font: both weights, under the tool's family name, and
# holding every character of the tool's texts.
for style in Regular Bold; do
    font=$share/stepper-setup/fonts/StepperSong-$style.otf
    check "font StepperSong-$style.otf installed, family Stepper Song" \
        output_has '^Stepper Song$' fc-scan --format '%{family}\n' "$font"
    check_shown "font StepperSong-$style.otf has every character of the texts" \
        /usr/bin/python3 "$ROOT/packaging/fonts/make_font.py" --check "$font" \
        --sources "$ROOT"/src/{ui,session,model,records,station} -- "$ROOT/translations/stepper_en.ts"
done

# The manual pages: each renders without a warning from man and groff, and
# says what it is about.
man1=$share/man/man1
renders_cleanly() {  # renders_cleanly PAGE: man -l prints the page and no warning
    local errors
    errors=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$1" 2>&1 >/dev/null) && [ -z "$errors" ]
}
for p in stepper-setup stepper-cli stepper-sim; do
    check "man page $p.1.gz compressed with gzip -9n" bash -c 'file -b "$1" | grep -q "^gzip compressed data, max compression" && ! file -b "$1" | grep -q "last modified"' _ "$man1/$p.1.gz"
    check_shown "man -l $p.1.gz renders without warnings" renders_cleanly "$man1/$p.1.gz"
    check "man -l $p.1.gz: NAME and version $upstream" \
        bash -c 'out=$(MANWIDTH=200 man -l "$1" 2>/dev/null) && grep -q "^ *$2 - " <<<"$out" && grep -q "$2 $3" <<<"$out"' _ "$man1/$p.1.gz" "$p" "$upstream"
done
check "man stepper-cli: EXIT STATUS and FILES" \
    bash -c 'out=$(man -l "$1" 2>/dev/null) && grep -q "^EXIT STATUS" <<<"$out" && grep -q "^FILES" <<<"$out"' _ "$man1/stepper-cli.1.gz"

# The software-centre metadata, valid on its own and against the tree it is
# installed in (its desktop entry exists); every binary it provides too.
metainfo=$(ls "$share"/metainfo/*.metainfo.xml 2>/dev/null | head -n 1)
check "metainfo installed" test -f "$metainfo"
check_shown "appstreamcli validate --no-net" appstreamcli validate --no-net "$metainfo"
check_shown "appstreamcli validate-tree --no-net (desktop entry found)" appstreamcli validate-tree --no-net "$scratch"
for p in $(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo"); do
    check "metainfo provides $p, which is installed" test -x "$bin/$p"
done

# The file formats' JSON Schemas: valid draft 2020-12 schemas, the same as
# stepper-cli prints, and they accept the files stepper-cli writes.
schema=$share/stepper-setup/schema
for kind in project backup; do
    check "stepper-cli schema $kind is the installed schema" \
        bash -c 'cmp -s <("$1" schema "$2") "$3"' _ "$bin/stepper-cli" "$kind" "$schema/stepper-$kind.schema.json"
done
check "stepper-cli backs up stepper-sim" \
    timeout 60 "$bin/stepper-cli" backup --port "$device" --output "$scratch/backup.json"
validates() {  # validates SCHEMA FILE
    /usr/bin/python3 -c '
import json, sys
from jsonschema import Draft202012Validator
schema = json.load(open(sys.argv[1], encoding="utf-8"))
Draft202012Validator.check_schema(schema)
Draft202012Validator(schema).validate(json.load(open(sys.argv[2], encoding="utf-8")))' "$1" "$2"
}
check_shown "project schema accepts the project stepper-cli read" validates "$schema/stepper-project.schema.json" "$scratch/project1.json"
check_shown "backup schema accepts the backup stepper-cli made" validates "$schema/stepper-backup.schema.json" "$scratch/backup.json"

# Debian's own checker, as pedantic as it goes: nothing but the tags
# accepted above.
lintian_clean() {
    local out unexpected
    out=$(lintian --pedantic -I --no-tag-display-limit "$@" 2>&1 || true)
    unexpected=$(grep -E '^[EWIPX]: ' <<<"$out" | grep -vwF -f <(printf '%s\n' "${ACCEPTED_TAGS[@]}") || true)
    grep -E '^[EWIPX]: ' <<<"$out" | sed 's/^/     lintian: /' >&2 || true
    [ -z "$unexpected" ] || { echo "$unexpected"; return 1; }
}
check_shown "lintian --pedantic -I over the packages and the source: only the accepted tags" \
    lintian_clean "$OUT"/*.deb "$OUT/stepper-setup_$version.dsc"

# ---- In a Debian 12 chroot that never built the project --------------------
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP the chroot checks: they need root"
else
    t=$(date +%s)
    make_chroot "$CHROOT" bookworm
    timed "making the chroot $CHROOT" "$t"
    chroot_prepare "$CHROOT"
    inChroot() { in_chroot "$CHROOT" "$@"; }
    # In the background as ( inChroot_exec ... ) &: $! is the process itself.
    inChroot_exec() { exec chroot "$CHROOT" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
    installed_packages() { inChroot dpkg-query -W -f '${Package}\n' | sort; }
    rm -rf "$CHROOT/root/debs"
    mkdir -p "$CHROOT/root/debs"
    cp "$(deb_of stepper-cli)" "$(deb_of stepper-sim)" "$(deb_of stepper-setup)" "$CHROOT/root/debs/"
    # What this check installs, purged at its end; a chroot left with them by
    # an interrupted run starts over.
    ours=(stepper-cli stepper-sim stepper-setup xvfb xauth)
    inChroot apt-get purge -y -qq "${ours[@]}" >/dev/null 2>&1 || true
    inChroot apt-get autoremove --purge -y -qq >/dev/null 2>&1 || true
    before=$(installed_packages)

    t=$(date +%s)
    inChroot apt-get update -qq
    check_shown "chroot: apt-get install ./stepper-cli_${version}_$arch.deb alone" \
        inChroot sh -c "cd /root/debs && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./stepper-cli_${version}_$arch.deb"
    timed "installing stepper-cli in the chroot" "$t"
    brought=$(comm -13 <(echo "$before") <(installed_packages))
    echo "== stepper-cli brought $(wc -l <<<"$brought") packages: $(tr "\n" " " <<<"$brought")"
    check "chroot: no Qt Gui, Widgets or platform plugins came with stepper-cli" \
        bash -c '! grep -qE "^(libqt6gui6|libqt6widgets6|qt6-qpa-plugins)" <<<"$1" && ! ls "$2"/usr/lib/*/libQt6Gui.so* "$2"/usr/lib/*/libQt6Widgets.so*' \
        _ "$brought" "$CHROOT"
    check "chroot: nor any X, Wayland, OpenGL or font library" bash -c '! grep -qE "^(libx11-|libxcb|libxkb|libwayland|libgl1|libglx|libegl|libopengl|libfontconfig|libfreetype)" <<<"$1"' _ "$brought"
    check_shown "chroot: apt-get install ./stepper-sim_${version}_$arch.deb" \
        inChroot sh -c "cd /root/debs && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./stepper-sim_${version}_$arch.deb"

    # stepper-sim in the chroot, and stepper-cli against it.
    : >"$CHROOT/tmp/sim.log"
    (inChroot_exec sh -c 'exec stepper-sim </dev/null >/tmp/sim.log 2>&1') &
    chroot_pids+=($!)
    device=""
    for _ in $(seq 100); do
        device=$(sed -n 's/^device //p' "$CHROOT/tmp/sim.log" | head -n 1)
        [ -n "$device" ] && break
        sleep 0.1
    done
    check "chroot: stepper-sim opens a pseudo-terminal" test -n "$device"
    check_shown "chroot: stepper-cli read" inChroot timeout 60 stepper-cli read --port "$device" --project 1 --output /tmp/project1.json
    check_shown "chroot: stepper-cli write" inChroot timeout 60 stepper-cli write --port "$device" /tmp/project1.json
    check_shown "chroot: stepper-cli station writes, verifies and records a unit" \
        inChroot timeout 60 stepper-cli station --port "$device" /tmp/project1.json --units 1 --records /tmp/records.sqlite
    check "chroot: the station's record reads back" \
        output_has "$device" inChroot stepper-cli records --records /tmp/records.sqlite
    stop "${chroot_pids[@]}"
    chroot_pids=()

    # The window with no CJK font package, under Xvfb, saved as a picture.
    t=$(date +%s)
    check_shown "chroot: apt-get install --no-install-recommends ./stepper-setup_${version}_$arch.deb, and Xvfb" \
        inChroot sh -c "cd /root/debs && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ./stepper-setup_${version}_$arch.deb xvfb xauth"
    timed "installing stepper-setup and Xvfb in the chroot" "$t"
    check "chroot: no font with Chinese characters but the tool's own" \
        bash -c 'test -z "$(chroot "$1" fc-list :lang=zh family | grep -v "^Stepper Song")"' _ "$CHROOT"
    display=:71
    rm -rf "$CHROOT/tmp/fb" "$CHROOT/tmp/.X11-unix/X${display#:}" "$CHROOT/tmp/.X${display#:}-lock"
    mkdir -p "$CHROOT/tmp/fb"
    (inChroot_exec Xvfb "$display" -screen 0 1024x768x24 -fbdir /tmp/fb -nolisten tcp >/dev/null 2>&1) &
    chroot_pids+=($!)
    for _ in $(seq 100); do
        [ -S "$CHROOT/tmp/.X11-unix/X${display#:}" ] && [ -s "$CHROOT/tmp/fb/Xvfb_screen0" ] && break
        sleep 0.1
    done
    # As a desktop session gives it: a display and a runtime folder.
    mkdir -p "$CHROOT/tmp/runtime" && chmod 700 "$CHROOT/tmp/runtime"
    (inChroot_exec DISPLAY="$display" XDG_RUNTIME_DIR=/tmp/runtime stepper-setup >"$CHROOT/tmp/setup.log" 2>&1) &
    chroot_pids+=($!)
    # Shown once the screen holds more than the empty root window and stays
    # the same between two looks.
    shot="$OUT/window-no-cjk-font.png"
    empty=$(md5sum <"$CHROOT/tmp/fb/Xvfb_screen0" || true)
    last=""
    for _ in $(seq 100); do
        sleep 0.3
        now=$(md5sum <"$CHROOT/tmp/fb/Xvfb_screen0" || true)
        [ "$now" != "$empty" ] && [ "$now" = "$last" ] && break
        last=$now
    done
    xwdtopnm <"$CHROOT/tmp/fb/Xvfb_screen0" 2>/dev/null | pnmtopng >"$shot" 2>/dev/null || true
    check "chroot: the window shown under Xvfb, saved as $shot" output_has "PNG image data" file -b "$shot"
    check_shown "chroot: the window said nothing on standard error" test ! -s "$CHROOT/tmp/setup.log"
    [ -s "$CHROOT/tmp/setup.log" ] && cat "$CHROOT/tmp/setup.log"
    stop "${chroot_pids[@]}"
    chroot_pids=()

    # Purged, the packages leave nothing behind.
    t=$(date +%s)
    inChroot apt-get purge -y -qq "${ours[@]}" >/dev/null 2>&1
    inChroot apt-get autoremove --purge -y -qq >/dev/null 2>&1
    check_shown "chroot: purged, the packages installed are those before" \
        diff <(echo "$before") <(installed_packages)
    check_shown "chroot: purged, no file or folder of the tool is left" \
        bash -c 'left=$(cd "$1" && find usr etc var -name "*stepper*" 2>/dev/null); [ -z "$left" ] || { echo "$left"; false; }' _ "$CHROOT"
    timed "purging in the chroot" "$t"
    chroot_unmount
fi


for p in stepper-cli stepper-sim stepper-setup; do
    deb=$(deb_of "$p")
    echo "== $p: $(stat -c %s "$deb") bytes, installed $(field "$p" Installed-Size) KiB"
    echo "   Depends: $(field "$p" Depends)"
    [ -n "$(field "$p" Recommends)" ] && echo "   Recommends: $(field "$p" Recommends)"
done
echo "== took $(($(date +%s) - start)) s"
echo "packaging: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
