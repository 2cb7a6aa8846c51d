#!/usr/bin/env bash
# Builds the .deb from a build tree, unpacks it into a scratch root and checks
# that its files are in place, that the installed player finds and checks its
# demo, and that Depends names every package dpkg-shlibdeps finds for the binary.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/larkspin-player_*.deb)
dpkg -x "$deb" "$work/root"

for f in usr/bin/larkspin-player usr/share/applications/larkspin-player.desktop \
         usr/share/man/man6/larkspin-player.6 \
         usr/bin/larkspin-luac usr/bin/larkspin-lua \
         usr/share/man/man1/larkspin-luac.1 usr/share/man/man1/larkspin-lua.1 \
         usr/share/icons/hicolor/48x48/apps/larkspin-player.png \
         usr/share/icons/hicolor/256x256/apps/larkspin-player.png \
         usr/share/larkspin/Demo.app/Contents/Info.plist \
         usr/share/larkspin/Demo.app/Contents/Resources/engine64.luo; do
  [ -f "$work/root/$f" ] || { echo "missing from the package: $f"; exit 1; }
done
"$work/root/usr/bin/larkspin-player" --check "$work/root/usr/share/larkspin/Demo.app" >/dev/null 2>&1 ||
  { echo "the installed player does not pass --check on its demo"; exit 1; }

# The packaged compiler writes chunks the packaged player plays.
printf 'x = 1\n' >"$work/probe.lua"
"$work/root/usr/bin/larkspin-luac" -o "$work/probe.luo" "$work/probe.lua"
"$work/root/usr/bin/larkspin-luac" -v | grep -q "larkspin-player" ||
  { echo "the packaged larkspin-luac does not name the player in its banner"; exit 1; }
[ "$(head -c 12 "$work/probe.luo" | od -An -tx1 | tr -d ' \n')" = 1b4c75615100010408040400 ] ||
  { echo "the packaged larkspin-luac writes another chunk header"; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
mkdir -p "$work/shlib/debian"
printf 'Source: probe\n\nPackage: probe\nArchitecture: any\n' >"$work/shlib/debian/control"
found=$(cd "$work/shlib" && dpkg-shlibdeps -O -e "$work/root/usr/bin/larkspin-player" 2>/dev/null |
        sed -n 's/^shlibs:Depends=//p')
declared=" $(echo "$depends" | tr ',|' '\n\n' | sed -E 's/^ *//; s/[ (].*//' | tr '\n' ' ') "
status=0
IFS=',' read -ra needed <<<"$found"
for entry in "${needed[@]}"; do
  package=$(echo "$entry" | sed -E 's/^ *//; s/[ (|].*//')
  [ -z "$package" ] && continue
  if [[ "$declared" != *" $package "* ]]; then
    echo "Depends lacks $package (dpkg-shlibdeps: $entry)"
    status=1
  fi
done
exit $status
