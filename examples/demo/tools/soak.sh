#!/bin/bash
# Plays the demo in attract mode for a while and watches what it holds.
#
#   examples/demo/tools/soak.sh [SECONDS] [BUILD_DIR]     (make soak SOAK_SECONDS=...)
#
# The game appends counts of live scene-graph handles, textures and sound
# sources every second and at each visit of the title screen
# (LARKSPIN_DEMO_STATS); this script samples the player's resident memory
# every second. It fails when a title visit finds more objects, textures or
# sources than the visit before it (from the second visit on, once every
# asset has been loaded once) or when the game reports a Lua error.
# Memory is reported, not judged. Run it under a display (make soak uses
# Xvfb). Without a player binary the engine script runs under larkspin-lua,
# frame by frame as fast as it goes, for SECONDS of game time; its memory
# figures then mean little, since nothing swaps buffers and the GL driver
# keeps queueing.
set -u
seconds=${1:-600}
build=${2:-build}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stats=$work/stats.txt
rss=$work/rss.txt
output=$work/output.txt

export LARKSPIN_DEMO_ATTRACT=1 LARKSPIN_DEMO_STATS=$stats XDG_DATA_HOME=$work/data
: > "$stats"
: > "$rss"

player=$build/bin/larkspin-player
if [ -x "$player" ]; then
    echo "soak: playing $build/demo/Demo.app in the player for $seconds s"
    "$player" --quit-after "$seconds" "$build/demo/Demo.app" > "$output" 2>&1 &
else
    echo "soak: no player; running the engine script under larkspin-lua for $seconds s of game time"
    "$build/bin/larkspin-lua" --gl "$here/drive.lua" "$build/demo/Demo.app" $((seconds * 60)) "" > "$output" 2>&1 &
fi
pid=$!
start=$(date +%s)
while kill -0 "$pid" 2>/dev/null; do
    kb=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null)
    [ -n "$kb" ] && echo "$(( $(date +%s) - start )) $kb" >> "$rss"
    # A hung player must not hold the run up for ever.
    if [ $(( $(date +%s) - start )) -gt $(( seconds + 120 )) ]; then
        echo "soak: the game did not end; stopping it"
        kill "$pid"
    fi
    sleep 1
done
wait "$pid"
status=$?

failed=0
if [ "$status" -ne 0 ]; then
    echo "soak: the game exited with status $status"
    failed=1
fi
if grep -q "Lua Error" "$output"; then
    echo "soak: Lua errors:"
    grep -A3 "Lua Error" "$output" | head -20
    failed=1
fi

echo "soak: title visits (objects, textures, sources, Lua heap):"
awk '/visit=[1-9]/ {
        for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
        printf "  visit %d at %ss: objects=%d textures=%d sources=%d luaKB=%d\n",
               v["visit"], v["time"], v["objects"], v["textures"], v["sources"], v["luaKB"]
        if (n >= 2 && (v["objects"] > objects || v["textures"] > textures || v["sources"] > sources)) {
            printf "  ^ more than at visit %d: objects %d, textures %d, sources %d\n", n, objects, textures, sources
            bad = 1
        }
        n = v["visit"]; objects = v["objects"]; textures = v["textures"]; sources = v["sources"]
    }
    END { if (n < 2) print "  (fewer than two visits: nothing compared)"; exit bad }' "$stats" || failed=1

awk '/^stats/ { for (i = 1; i <= NF; i++) { split($i, kv, "="); if (kv[1] == "objects" && kv[2] > peak) peak = kv[2] } }
     END { printf "soak: at most %d live objects in any second\n", peak }' "$stats"
if [ -s "$rss" ]; then
    awk 'NR == 1 || $2 < min { min = $2 } $2 > max { max = $2 } { last = $2; n++ }
         $1 >= 10 && !early { early = $2 }
         END { printf "soak: resident memory %d samples, min %.1f MB, at 10 s %.1f MB, max %.1f MB, last %.1f MB\n",
                      n, min / 1024, early / 1024, max / 1024, last / 1024 }' "$rss"
fi
[ "$failed" -eq 0 ] && echo "soak: passed" || echo "soak: FAILED"
exit "$failed"
