#!/usr/bin/env bash
# Builds the tree with each preset of CMakePresets.json and runs its tests:
# dev (warnings as errors, every test, the benchmarks built), tsan (the
# sound queue's tests under ThreadSanitizer), fuzz (short libFuzzer runs),
# asan (every test again with AddressSanitizer + UBSan), and release, the
# sysop's build, down to its Debian package. The last line says what passed
# and how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=$(nproc)
start=$(date +%s)
passed=()

# ctest pads every result line with dots to its longest test name (over 300
# characters); one blank stands for them here.
tests() {
    ctest "$@" | sed -E 's/ \.{2,} / /'
}

cmake --preset dev
cmake --build --preset dev -j "$jobs"
tests --preset dev -j "$jobs"
passed+=(dev)

# The toolkit's sound queue is the one place where two threads meet (the
# timer callback and the program).
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/tui/soundq_test
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/pc/pcterminal_test --gtest_filter='*Timer*:*Changing*'
passed+=(tsan)

# Short libFuzzer runs (clang) over the language file loader, the key decoder,
# the caller's input path and the drop file parser.
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
tests --preset fuzz
passed+=(fuzz)

cmake --preset asan
cmake --build --preset asan -j "$jobs"
tests --preset asan -j "$jobs"
passed+=(asan)

# What a sysop builds and a packager ships: no tests, no warnings as errors.
cmake --preset release
cmake --build --preset release -j "$jobs"
cpack --preset release
passed+=("release and its Debian package")

elapsed=$(($(date +%s) - start))
printf 'scripts/test.sh: passed %s in %d min %02d s\n' "$(IFS=,; echo "${passed[*]}" | sed 's/,/, /g')" \
    $((elapsed / 60)) $((elapsed % 60))
