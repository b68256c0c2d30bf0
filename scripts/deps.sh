#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the Debian package
# need, when they are missing: dpkg-dev and file let cpack -G DEB find the
# package's dependencies, man-db renders the manual pages in the install
# test, ansilove the pictures of docs/screens (scripts/screens.sh), telnet the
# client of the telnet end-to-end tests, libncurses-dev and ncurses-term (its
# ansi.sys entry) for the benchmarks' ncurses reference. As root it installs
# them; otherwise it names what to install.
set -euo pipefail
pkgs=(cmake ninja-build g++ clang pkg-config libgtest-dev libgmock-dev libbenchmark-dev
      libvterm-dev libinih-dev zlib1g-dev libsqlite3-dev nlohmann-json3-dev tmux libclang-rt-14-dev
      dpkg-dev file man-db ansilove telnet libncurses-dev ncurses-term)
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}"
else
    echo "Please install these Debian packages: ${missing[*]}" >&2
    exit 1
fi
