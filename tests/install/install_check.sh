#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed programs from there:
# the library must be found beside the program, the catalogs, pictures and fs.ini beside it
# too, and the desktop files must validate.
#   install_check.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build="$1" source="$2" version="$3"
prefix="$(mktemp -d)"
home="$(mktemp -d)"
trap 'rm -rf "$prefix" "$home"' EXIT
fail() { echo "install check: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
app="$prefix/lib/kadrix"
for file in kadrix kadrix-cli libLenscore.so fs.ini lang/de/localized.mo images/kadrix.png; do
  [ -e "$app/$file" ] || fail "$file is not installed in lib/kadrix"
done
for file in bin/kadrix bin/kadrix-cli share/applications/io.kadrix.Kadrix.desktop \
            share/metainfo/io.kadrix.Kadrix.metainfo.xml share/icons/hicolor/256x256/apps/kadrix.png \
            share/man/man1/kadrix.1 share/man/man1/kadrix-cli.1 lib/udev/rules.d/70-kadrix-digitizer.rules; do
  [ -e "$prefix/$file" ] || fail "$file is not installed"
done

# Run from elsewhere, through the links on the PATH, with nothing of the build around.
cd "$home"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" PATH="$prefix/bin:/usr/bin:/bin"
[ "$(kadrix --version)" = "kadrix $version" ] || fail "kadrix --version: $(kadrix --version)"
[ "$(kadrix-cli --version)" = "kadrix-cli $version" ] || fail "kadrix-cli --version"
probe="$(kadrix-cli probe --virtual-digitizer 2>/dev/null)" || fail "the installed kadrix-cli probe failed"
grep -q "Virtual Film Digitizer" <<<"$probe" || fail "the installed library lists no virtual digitizer: $probe"
grep -q "^serial" <<<"$probe" || fail "the installed library did not open the digitizer: $probe"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/io.kadrix.Kadrix.desktop"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --explain "$prefix/share/metainfo/io.kadrix.Kadrix.metainfo.xml" >/dev/null ||
    appstreamcli validate --no-net "$prefix/share/metainfo/io.kadrix.Kadrix.metainfo.xml"
fi
echo "install check: the installed tree runs"
