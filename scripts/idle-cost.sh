#!/usr/bin/env bash
# Measures what an idle LV2 instance costs: jalv (headless, no editor) on a private JACK server with the dummy
# driver, its input unconnected, CPU time read from /proc over a number of seconds, in % of one core, in total
# and per thread. Not part of the test suite: needs Debian's jalv and jackd2 (apt-get install jalv jackd2).
# Usage: scripts/idle-cost.sh [seconds] [bundle] [plugin URI]   (default: the Release build's Sorrelin.lv2)
#        EDITOR_OPEN=1 scripts/idle-cost.sh ...   the same with the plug-in's editor shown by jalv.gtk3 under
#                                                 Xvfb (apt-get install jalv xvfb); with GENERIC_UI=1 as well,
#                                                 jalv's own controls in its place, for comparison
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
bundle=${2:-$PWD/build/Sorrelin_artefacts/Release/LV2/Sorrelin.lv2}
uri=${3:-$(grep -m1 -o 'set(SORRELIN_LV2_URI "[^"]*"' CMakeLists.txt | cut -d'"' -f2)}
for tool in jalv jackd; do
    command -v "$tool" > /dev/null || { echo "$tool not found: apt-get install jalv jackd2" >&2; exit 1; }
done

work=$(mktemp -d /tmp/sorrelin-idle.XXXXXX)
export HOME=$work/home LV2_PATH=$work/lv2 JACK_DEFAULT_SERVER=sorrelin-idle-$$ JACK_NO_AUDIO_RESERVATION=1
mkdir -p "$HOME" "$LV2_PATH"
cp -r "$bundle" "$LV2_PATH/"

jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 > "$work/jackd.log" 2>&1 &
jackPid=$!
jalvPid=
cleanup() {
    [ -n "$jalvPid" ] && kill "$jalvPid" 2> /dev/null || true
    kill "$jackPid" 2> /dev/null
    wait 2> /dev/null || true
}
trap cleanup EXIT
sleep 2

# jalv reads commands from its standard input: keep it open and empty.
if [ "${EDITOR_OPEN:-0}" = 1 ]; then
    xvfb-run -a jalv.gtk3 ${GENERIC_UI:+--generic-ui} --jack-name sorrelin-idle "$uri" > "$work/jalv.log" 2>&1 &
    host=jalv.gtk3
else
    sleep $((seconds + 30)) | jalv -n sorrelin-idle "$uri" > "$work/jalv.log" 2>&1 &
    host=jalv
fi
sleep 8 # start-up done: presets read, first blocks run, editor shown
jalvPid=$(pgrep -n -f "^$host .*sorrelin-idle")

ticks=$(getconf CLK_TCK)
declare -A before
snapshot() {
    for task in /proc/"$jalvPid"/task/*; do
        # Fields after the command name (which may hold spaces): utime and stime are 14 and 15 of the line.
        local stat; stat=$(sed -e 's/^.*) //' "$task/stat" 2> /dev/null) || continue
        local g; read -r -a g <<< "$stat"
        echo "$(basename "$task") $(( g[11] + g[12] )) $(tr -d '\n' < "$task/comm")"
    done
}
while read -r tid t name; do before[$tid]=$t; done < <(snapshot)
sleep "$seconds"
total=0
echo "$host pid $jalvPid, $seconds s, % of one core per thread:"
while read -r tid t name; do
    d=$(( t - ${before[$tid]:-0} ))
    total=$(( total + d ))
    [ "$d" -gt 0 ] && awk -v d="$d" -v s="$seconds" -v hz="$ticks" -v n="$name" -v t="$tid" 'BEGIN { printf "  %-8s %-20s %6.2f\n", t, n, 100 * d / hz / s }'
done < <(snapshot)
awk -v d="$total" -v s="$seconds" -v hz="$ticks" 'BEGIN { printf "total %.2f %% of one core\n", 100 * d / hz / s }'
