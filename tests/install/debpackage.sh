#!/usr/bin/env bash
# debpackage.sh CPACK BUILD VERSION: makes the Debian package of the build
# tree BUILD, as a packager's `cpack -G DEB` does, and checks its name, its
# contents and its control fields. Skipped (status 77) only where there is
# no dpkg-deb to read a Debian package with.
set -euo pipefail
cpack=$1
build=$(cd "$2" && pwd)
version=$3

if ! command -v dpkg-deb >/dev/null; then
    echo "dpkg-deb is not installed: no Debian package to check"
    exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if ! (cd "$tmp" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp") \
    >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log" >&2
    fail "cpack -G DEB"
fi
deb=$tmp/orvanel_${version}-1_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$tmp")"

dpkg-deb -c "$deb" | awk '{ print $1, $2, $NF }' >"$tmp/contents"
for entry in \
    '-rwxr-xr-x root/root ./usr/bin/orvanel' \
    '-rwxr-xr-x root/root ./usr/bin/orvbbs' \
    '-rwxr-xr-x root/root ./usr/bin/orvcfg' \
    '-rw-r--r-- root/root ./usr/share/man/man1/orvanel.1.gz' \
    '-rw-r--r-- root/root ./usr/share/man/man1/orvbbs.1.gz' \
    '-rw-r--r-- root/root ./usr/share/man/man1/orvcfg.1.gz' \
    '-rw-r--r-- root/root ./usr/share/doc/orvanel/README.md' \
    '-rw-r--r-- root/root ./usr/share/doc/orvanel/docs/host.md'; do
    grep -qxF -- "$entry" "$tmp/contents" || fail "the package has no '$entry': $(cat "$tmp/contents")"
done

# The example service starts the packaged orvbbs, /usr/bin/orvbbs.
unit=./usr/share/doc/orvanel/examples/systemd/orvanel@.service
exec=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "$unit" | grep '^ExecStart=')
[ "$exec" = 'ExecStart=/usr/bin/orvbbs serve --inetd /srv/bbs' ] ||
    fail "the packaged orvanel@.service has $exec"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = orvanel ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version-1" ] || fail "Version: $(field Version), wanted $version-1"
[ "$(field Maintainer)" = 'ORVANEL developers <orvanel@example.org>' ] ||
    fail "Maintainer: $(field Maintainer)"
[ "$(field Section)" = comm ] || fail "Section: $(field Section)"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
for package in libc6 libinih1 zlib1g libstdc++6; do
    [[ ", $depends," == *", $package "* ]] || fail "Depends names no $package: $depends"
done
echo "$(basename "$deb"): Depends: $depends"
