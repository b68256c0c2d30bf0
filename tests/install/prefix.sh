#!/usr/bin/env bash
# prefix.sh CMAKE BUILD VERSION: installs the build tree BUILD to a
# temporary prefix, as a sysop's `cmake --install` does, and runs the
# installed programs from there: each one's --version, a demo BBS made by
# orvbbs init and a new caller's interview through orvbbs call, which runs
# the orvanel installed next to it; orvcfg --help; and the manual pages,
# which must render without a warning.
set -euo pipefail
cmake=$1
build=$(cd "$2" && pwd)
version=$3
here=$(cd "$(dirname "$0")" && pwd)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if ! "$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log" >&2
    fail "cmake --install $build --prefix $prefix"
fi
for file in bin/orvanel bin/orvbbs bin/orvcfg \
    share/man/man1/orvanel.1.gz share/man/man1/orvbbs.1.gz share/man/man1/orvcfg.1.gz \
    share/doc/orvanel/README.md share/doc/orvanel/docs/host.md share/doc/orvanel/docs/config.md \
    share/doc/orvanel/docs/screens/interview.png share/doc/orvanel/docs/install-under-a-bbs.md \
    share/doc/orvanel/examples/systemd/orvanel.socket \
    share/doc/orvanel/examples/systemd/orvanel@.service; do
    [ -f "$prefix/$file" ] || fail "the install has no $file"
done
for program in orvanel orvbbs orvcfg; do
    [ -x "$prefix/bin/$program" ] || fail "the installed $program cannot be run"
done
# The example service starts the orvbbs this install put in place.
grep -qxF "ExecStart=$prefix/bin/orvbbs serve --inetd /srv/bbs" \
    "$prefix/share/doc/orvanel/examples/systemd/orvanel@.service" ||
    fail "orvanel@.service does not start $prefix/bin/orvbbs: $(grep ExecStart \
        "$prefix/share/doc/orvanel/examples/systemd/orvanel@.service")"

bash "$here/versions.sh" "$prefix/bin" "$version"

# Every command ends within a deadline: what hangs is killed and fails.
run() { timeout -k 2 60 "$@"; }

bbs=$tmp/bbs
run "$prefix/bin/orvbbs" init "$bbs" >"$tmp/init.log" 2>&1 || fail "orvbbs init: $(cat "$tmp/init.log")"
for file in bbs.ini users.dat orvanel.lng msgbase/area1.jhr; do
    [ -f "$bbs/$file" ] || fail "orvbbs init made no $file"
done

# A new caller's interview, the keys typed ahead: address, zip code, city,
# country, the password twice, sex, birth date, phone, no BBS of their own,
# the two sysop questions.
printf 'Main Street 1\r1234 AB\rUtrecht\rNetherlands\rsecret99\rsecret99\r217/04/81\r030-1234567\rNGood files\rA friend\r' \
    >"$tmp/keys"
run "$prefix/bin/orvbbs" call "$bbs" "Anna Smith" N <"$tmp/keys" >"$tmp/call.log" 2>&1 ||
    fail "orvbbs call: $(tail -c 2000 "$tmp/call.log")"
run "$prefix/bin/orvbbs" user "$bbs" "Anna Smith" >"$tmp/user.log" 2>&1 || fail "orvbbs user"
for line in 'address: Main Street 1' 'birthdate: 17-04-81' 'timescalled: 1'; do
    grep -qxF "$line" "$tmp/user.log" || fail "the record after the call has no '$line': $(cat "$tmp/user.log")"
done
run "$prefix/bin/orvbbs" mail "$bbs" 1 >"$tmp/mail.log" 2>&1 || fail "orvbbs mail"
grep -qF 'Subject: New-User Answers' "$tmp/mail.log" || fail "no report in area 1: $(cat "$tmp/mail.log")"

# It was the installed door that ran: without it, the installed orvbbs has
# no door to run.
mv "$prefix/bin/orvanel" "$tmp/orvanel.away"
status=0
run "$prefix/bin/orvbbs" call "$bbs" "Anna Smith" N </dev/null >"$tmp/nodoor.log" 2>&1 || status=$?
[ "$status" -eq 1 ] && grep -qF "cannot run the door $prefix/bin/orvanel" "$tmp/nodoor.log" ||
    fail "orvbbs call without the orvanel next to it: status $status, $(cat "$tmp/nodoor.log")"
mv "$tmp/orvanel.away" "$prefix/bin/orvanel"

mkdir "$tmp/cfg"
(cd "$tmp/cfg" && run setsid -w "$prefix/bin/orvcfg" --help </dev/null >"$tmp/help.log" 2>&1) ||
    fail "orvcfg --help: $(cat "$tmp/help.log")"
grep -qF 'Usage: orvcfg [--help | --version]' "$tmp/help.log" || fail "orvcfg --help: $(cat "$tmp/help.log")"
[ ! -e "$tmp/cfg/orvanel.lng" ] || fail "orvcfg --help made an orvanel.lng"

# The manual pages: each renders, says what its program is, and draws no
# warning from the formatter.
if command -v man >/dev/null; then
    render() { MANWIDTH=80 man --warnings -E UTF-8 -l "$1"; }
elif command -v groff >/dev/null; then
    render() { gzip -dc "$1" | groff -man -ww -Tutf8; }
else
    render() { return 2; }
fi
for program in orvanel orvbbs orvcfg; do
    page=$prefix/share/man/man1/$program.1.gz
    status=0
    render "$page" >"$tmp/page" 2>"$tmp/warnings" || status=$?
    if [ "$status" -eq 2 ] && ! command -v man >/dev/null && ! command -v groff >/dev/null; then
        echo "note: neither man nor groff is installed; the manual pages were not rendered"
        break
    fi
    [ "$status" -eq 0 ] || fail "$page does not render: $(cat "$tmp/warnings")"
    [ ! -s "$tmp/warnings" ] || fail "$page renders with warnings: $(cat "$tmp/warnings")"
    grep -q "^ *$program - " "$tmp/page" || fail "$page has no NAME line for $program"
done
echo "installed to a prefix and run from there: orvanel, orvbbs, orvcfg, their manual pages"
