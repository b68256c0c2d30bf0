#!/usr/bin/env bash
# Builds and runs every benchmark of bench/ (release build). Each prints its
# figures next to its goal; the idle-CPU benchmarks and screenbytes_bench
# exit non-zero when a goal is missed (screenbytes_bench with 2 when its
# figures fail their own checks). Every benchmark runs; at the end the
# script names those that missed a goal, and fails then.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DORV_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)"
missed=()
for b in $(find build-bench/bench -type f -executable -name '*_bench' | sort); do
    echo "== ${b#build-bench/}"
    "$b" || missed+=("${b##*/}")
done
[ ${#missed[@]} -eq 0 ] && exit 0
echo "== goal missed or figures unsound: ${missed[*]}"
exit 1
