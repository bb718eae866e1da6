#!/usr/bin/env bash
# Builds the Debian package with scripts/package.sh, unpacks it into a scratch
# root with dpkg -x and checks what a user would get: the control fields and
# dependencies; the programs start (stepper-setup --help with no display at
# all, its window offscreen); stepper-cli reads and writes a project through
# stepper-sim; the menu entry is valid; the icons and the bash completion are
# in place; the copyright file and the changelog are Debian's, the manual
# pages render (man -l), the AppStream metadata validates (appstreamcli), the
# installed JSON Schemas accept the files stepper-cli writes; and lintian,
# Debian's own checker, finds no error and no warning. Ends with "N passed,
# N failed" and fails on any failure.
# Installs what it needs when missing (as root, or through sudo).
set -euo pipefail
start=$(date +%s)
source "$(dirname "$0")/../scripts/common.sh"
ensure_packages desktop-file-utils dpkg-dev file lintian appstream man-db python3-jsonschema

log=$(mktemp)
scratch=$(mktemp -d)
sim_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$scratch" "$log"
}
trap cleanup EXIT

echo "== building the package (scripts/package.sh)"
if ! "$ROOT/scripts/package.sh" >"$log" 2>&1; then
    cat "$log"
    echo "scripts/package.sh failed"
    exit 1
fi
deb=$(tail -n 1 "$log")
version=$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
arch=$(dpkg --print-architecture)
dpkg -x "$deb" "$scratch"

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

echo "== $deb"
check "file name is stepper-setup_${version}_${arch}.deb" test "$(basename "$deb")" = "stepper-setup_${version}_${arch}.deb"
check "Package: stepper-setup" test "$(dpkg-deb -f "$deb" Package)" = stepper-setup
check "Version: $version" test "$(dpkg-deb -f "$deb" Version)" = "$version"
check "Section: electronics" test "$(dpkg-deb -f "$deb" Section)" = electronics
check "Maintainer is set" test -n "$(dpkg-deb -f "$deb" Maintainer)"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 qt6-qpa-plugins libqt6sql6-sqlite libqt6sql6-psql; do
    check "Depends names $lib" grep -q "\b$lib\b" <<<"$depends"
done

bin=$scratch/usr/bin
share=$scratch/usr/share
for p in stepper-setup stepper-cli stepper-sim; do
    check "usr/bin/$p is an executable" test -x "$bin/$p"
    check "usr/bin/$p finds every library" bash -c '! ldd "$1" | grep -q "not found"' _ "$bin/$p"
done

# The programs, run from the scratch root against the system's Qt.
check "stepper-cli --help" output_has "Usage: stepper-cli COMMAND" "$bin/stepper-cli" --help
check "stepper-cli --version" output_has "^stepper-cli $version\$" "$bin/stepper-cli" --version
# No display of any kind: --help and --version must not reach for one.
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
check "stepper-setup --help without a display" output_has "Usage: .*stepper-setup" "${nodisplay[@]}" "$bin/stepper-setup" --help
check "stepper-setup --version without a display" output_has "^stepper-setup $version\$" "${nodisplay[@]}" "$bin/stepper-setup" --version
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
# Complete a few command lines as bash would, without the bash-completion package.
complete_line() {  # complete_line "stepper-cli wr" -> the candidates, one a line
    bash -c '
        source "$1"
        line=$2
        read -ra COMP_WORDS <<<"$line"
        [[ $line == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
        COMP_LINE=$line COMP_POINT=${#line}
        _stepper_cli stepper-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
        printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$1"
}
check "completes the commands" output_has "^clear-all$" complete_line "stepper-cli cl"
check "completes write's options" output_has "^--changed-only$" complete_line "stepper-cli write --c"
check "completes the station's options" output_has "^--serials$" complete_line "stepper-cli station --ser"
check "completes --project with 1 to 15" output_has "^15$" complete_line "stepper-cli read --project "
check "completes --port with stepper-sim's device" output_has "^$device\$" complete_line "stepper-cli run --port /dev/"

# What Debian asks of every package: the copyright file and the changelog.
doc=$share/doc/stepper-setup
check "copyright file in Debian's machine-readable format" \
    grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" "$doc/copyright"
check "copyright file names the MIT licence (Expat) and its holder" \
    bash -c 'grep -qx "License: Expat" "$1" && grep -q "^Copyright: .*the stepper setup tool'"'"'s authors" "$1"' _ "$doc/copyright"
check "changelog.gz parses, newest entry $version" \
    bash -c 'test "$(zcat "$1" | dpkg-parsechangelog -l - -S Version)" = "$2"' _ "$doc/changelog.gz" "$version"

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
    check "man -l $p.1.gz: NAME and version $version" \
        bash -c 'out=$(MANWIDTH=200 man -l "$1" 2>/dev/null) && grep -q "^ *$2 - " <<<"$out" && grep -q "$2 $3" <<<"$out"' _ "$man1/$p.1.gz" "$p" "$version"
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

# Debian's own checker: no error and no warning. Overrides, if ever needed,
# go in usr/share/lintian/overrides/stepper-setup, each with a comment saying
# why it is right.
check_shown "lintian: no error or warning" lintian --fail-on error,warning "$deb"

size=$(stat -c %s "$deb")
echo "== package: $(basename "$deb"), $size bytes ($(du -h "$deb" | cut -f1)), installed $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "== Depends: $depends"
echo "== Recommends: $(dpkg-deb -f "$deb" Recommends)"
echo "== took $(($(date +%s) - start)) s"
echo "packaging: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
