#!/usr/bin/env bash
# fuzz.sh [SECONDS]: builds the libFuzzer targets of fuzz/ in build-fuzz with
# clang, AddressSanitizer and UndefinedBehaviorSanitizer, and runs each one for
# SECONDS (default 20) from a copy of its seed corpus, so the repository is not
# written. Prints the number of runs of each target. Exits non-zero when a
# target finds a failure; its input is kept in build-fuzz/crashes/.
# Without clang and libFuzzer (and no way to install them) it fails under CI
# (CI=true), where the fuzzers must run; on a developer's machine it says so
# and skips, successfully.
set -euo pipefail
source "$(dirname "$0")/common.sh"

duration=${1:-20}
targets=(fuzz_number_text fuzz_reply_wait fuzz_block_display)
build="$ROOT/build-fuzz"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

have_libfuzzer() {
    command -v clang++ >/dev/null 2>&1 || return 1
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
        >"$work/probe.cpp"
    clang++ -fsanitize=fuzzer,address,undefined "$work/probe.cpp" -o "$work/probe" >/dev/null 2>&1
}

# clang, and the runtime of libFuzzer and the sanitizers of clang's own
# version (libclang-rt-14-dev on Debian 12, libclang-rt-19-dev on 13). What
# apt says when it refuses is shown.
apt_install() {
    local sudo="" out
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: $*"
    if ! out=$({ $sudo apt-get update -qq &&
                 DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$@"; } 2>&1); then
        echo "fuzz: apt-get install $* failed:" >&2
        tail -n 20 <<<"$out" >&2
        return 1
    fi
}
if ! have_libfuzzer && command -v apt-get >/dev/null 2>&1; then
    command -v clang++ >/dev/null 2>&1 || apt_install clang || true
    if command -v clang++ >/dev/null 2>&1; then
        major=$(clang++ -dumpversion | cut -d. -f1)
        apt_install "libclang-rt-$major-dev" || true
    fi
fi
if ! have_libfuzzer; then
    if [ "${CI:-}" = "true" ]; then
        echo "fuzz: clang with libFuzzer is not available here, and CI=true asks for the fuzzers to run" >&2
        exit 1
    fi
    echo "fuzz: clang with libFuzzer is not available here; fuzzing skipped (CI=true makes this a failure)"
    exit 0
fi

ensure_packages
cmake -S "$ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DSTEPPER_FUZZ=ON -DSTEPPER_SANITIZE=ON >/dev/null
cmake --build "$build" --target fuzzers

export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
mkdir -p "$build/crashes"
failed=0
for t in "${targets[@]}"; do
    mkdir -p "$work/corpus/$t"
    cp "$ROOT/fuzz/corpus/$t"/* "$work/corpus/$t/"
    log="$work/$t.log"
    if "$build/fuzz/$t" -max_total_time="$duration" -timeout=10 -artifact_prefix="$build/crashes/$t-" \
        "$work/corpus/$t" >"$log" 2>&1; then
        runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -n 1)
        echo "$t: ${runs:-?} runs in ${duration} s, no failure"
    else
        echo "$t: FAILED; the input is in $build/crashes/; the end of its log:"
        tail -n 40 "$log"
        failed=1
    fi
done
exit $failed
