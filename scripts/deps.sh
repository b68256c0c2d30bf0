#!/usr/bin/env bash
# Installs the Debian packages the project needs, when they are missing.
#   scripts/deps.sh build   what building and running the three programs needs
#   scripts/deps.sh [test]  that, and what the tests, the benchmarks, the
#                           screen pictures and the Debian package need
# For the tests: clang and its runtime for the fuzzers, GoogleTest and
# libvterm, dpkg-dev and file so that cpack -G DEB finds the package's
# dependencies, man-db to render the manual pages in the install test,
# ansilove for the pictures of docs/screens (scripts/screens.sh), telnet for
# the telnet end-to-end tests, libncurses-dev and ncurses-term (its ansi.sys
# entry) for the benchmarks' ncurses reference. As root it installs them;
# otherwise it names what to install.
set -euo pipefail
build=(cmake ninja-build g++ pkg-config libinih-dev zlib1g-dev libsqlite3-dev nettle-dev
       nlohmann-json3-dev)
test=(clang libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev tmux libclang-rt-14-dev
      dpkg-dev file man-db ansilove telnet libncurses-dev ncurses-term)
case "${1:-test}" in
    build) pkgs=("${build[@]}") ;;
    test) pkgs=("${build[@]}" "${test[@]}") ;;
    *) echo "usage: scripts/deps.sh [build|test]" >&2; exit 2 ;;
esac
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
    echo "Installing the Debian packages: ${missing[*]} ..." >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}"
else
    echo "Please install these Debian packages: ${missing[*]}" >&2
    exit 1
fi
