#!/usr/bin/env bash
# Builds and runs every benchmark of bench/ (release build). Each prints its
# figures next to its goal; the idle-CPU, the two start-up benchmarks,
# inputflood_bench and screenbytes_bench exit non-zero when a goal is missed
# (inputflood_bench and screenbytes_bench with 2 when a run or their figures
# fail their own checks). At the end the figures that have a goal
# (every line that names one) are printed again, together, under the name of
# their benchmark, with the benchmarks that failed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DORV_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
failed=()
benches=$(find build-bench/bench -type f -executable -name '*_bench' | sort)
for b in $benches; do
    name=${b#build-bench/}
    echo "== $name"
    if ! "$b" | tee "$out/$(basename "$b").txt"; then
        status=1
        failed+=("$name")
    fi
done
echo
echo "== Figures and goals"
for b in $benches; do
    lines=$(grep -iE 'goal| met\)' "$out/$(basename "$b").txt" || true)
    [ -n "$lines" ] || continue
    echo "${b#build-bench/}:"
    printf '%s\n' "$lines" | sed 's/^/  /'
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "Missed or failed: ${failed[*]}"
else
    echo "Every benchmark ran; every goal checked was met."
fi
exit $status
