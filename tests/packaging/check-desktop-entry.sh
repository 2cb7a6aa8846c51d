#!/usr/bin/env bash
# The desktop entry: valid where desktop-file-validate is installed, naming the
# icon the build draws, and claiming no file types (the player opens bundles it
# is given, not every folder or zip file).
set -euo pipefail
entry=$1
icon=$2
status=0
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || status=1
fi
if grep -q '^MimeType=' "$entry"; then
  echo "the entry claims file types: $(grep '^MimeType=' "$entry")"
  status=1
fi
grep -qx 'Icon=larkspin-player' "$entry" || { echo "the entry names no larkspin-player icon"; status=1; }
[ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  { echo "no PNG icon at $icon"; status=1; }
exit $status
