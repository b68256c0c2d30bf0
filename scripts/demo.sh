#!/usr/bin/env bash
# Builds the programs, creates a demo BBS in ./demo (once) and runs the
# interview door for a caller on this terminal.
usage() {
    cat <<'USAGE'
usage: scripts/demo.sh [NAME]

Builds orvanel, orvbbs and orvcfg (in ./build), creates the demo BBS in ./demo
the first time, and calls the interview door for the caller NAME ("New Caller"
when none is given) on this terminal. A second call of the same caller finds
nothing missing; every fifth call brings the birth-date check. Ctrl+C ends
the call as a hang-up does.
USAGE
}
set -euo pipefail
case "${1:-}" in
    -h | --help) usage; exit 0 ;;
    -*) echo "scripts/demo.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
esac
[ $# -le 1 ] || { usage >&2; exit 2; }
cd "$(dirname "$0")/.."
scripts/deps.sh build
echo "Building orvanel, orvbbs and orvcfg in ./build ..."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target orvanel orvbbs orvcfg
if [ ! -f demo/bbs.ini ]; then
    echo "Creating the demo BBS in ./demo ..."
    build/bin/orvbbs init demo
fi
echo "Calling the door for \"${1:-New Caller}\" ..."
exec build/bin/orvbbs call demo "${1:-New Caller}" N
