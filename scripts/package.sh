#!/usr/bin/env bash
# Builds the Debian package from a clean copy of the committed tree and checks it with
# lintian; the .deb lands in dist/. Installs the packaging tools when they are missing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/deps.sh" --package

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Only what is committed goes into the package: no build folders, no local changes.
git -C "$root" archive --format=tar --prefix=kadrix/ HEAD | tar -x -C "$work"
(cd "$work/kadrix" && dpkg-buildpackage -b -us -uc -j"$(nproc)")

mkdir -p "$root/dist"
cp "$work"/*.deb "$root/dist/"
lintian --fail-on error --info "$work"/*.changes
ls -1 "$root"/dist/*.deb
