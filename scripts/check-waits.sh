#!/usr/bin/env bash
# Lists, as file:line, every place in the test sources that sleeps or bounds
# wall time from above: a test waits for an event (QTest::qWaitFor, a
# signal, a line from the simulator) and never for a fixed time, and no
# check says "faster than". Timings belong to the benchmark.
#
# A positive wait that must stay may be marked on its line with
# "// wait-ok: <why>"; the reason is required.
#
# Exit status 0 with "no waits" when there is none, 1 when there are.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

patterns=(
    # Sleeps, in the event loop or not (qWaitFor is a wait for a condition).
    '\bqWait\s*\('
    '\bqSleep\s*\('
    '\bsleep_(for|until)\s*\('
    '\b(u|nano)sleep\s*\('
    '\bQThread::(u|m)?sleep\s*\('
    '(^|[^\w.>])sleep\s*\('
    # An elapsed time or a gap compared from above with a constant.
    'elapsed\(\)\s*<(?!<)=?'
    '\w*(Ms|Gap|Elapsed|Seconds)\b\s*<(?!<)=?\s*(?!0\b)[\d(]'
    '\b(ms|gap|elapsed|seconds)\s*<(?!<)=?\s*(?!0\b)[\d(]'
    '[\d.]+\s*>=?\s*[\w.>-]*(elapsed\(\)|\w*(Ms|Gap|Elapsed|Seconds)\b)'
)

found=$(
    for p in "${patterns[@]}"; do
        grep -rnP --include='*.cpp' --include='*.h' -- "$p" tests/ || true
    done | grep -vP '//\s*wait-ok:\s*\S' | sort -t: -k1,1 -k2,2n -u || true
)

if [ -n "$found" ]; then
    echo "$found"
    exit 1
fi
echo "no waits"
