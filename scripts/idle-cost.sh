#!/usr/bin/env bash
# Measures what an idle LV2 instance costs: jalv (headless, no editor) on a private JACK server with the dummy
# driver, its input unconnected, CPU time and context switches (voluntary and not, the wake-ups) read from /proc
# over a number of seconds, in % of one core and switches a second, in total and per thread. Not part of the
# test suite: needs Debian's jalv and jackd2 (apt-get install jalv jackd2).
# Usage: scripts/idle-cost.sh [seconds] [bundle] [plugin URI]   (default: the Release build's Sorrelin.lv2)
#        PERIOD=512 scripts/idle-cost.sh ...      JACK's block size (default 1024) at 48 kHz
#        A peer plug-in for comparison: its bundle folder, or "" to take it from the system, and its URI.
#        EDITOR_OPEN=1 scripts/idle-cost.sh ...   the same with the plug-in's editor shown by jalv.gtk3 under
#                                                 Xvfb (apt-get install jalv xvfb); with GENERIC_UI=1 as well,
#                                                 jalv's own controls in its place, for comparison
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
bundle=${2-$PWD/build/Sorrelin_artefacts/Release/LV2/Sorrelin.lv2}
uri=${3:-$(grep -m1 -o 'set(SORRELIN_LV2_URI "[^"]*"' CMakeLists.txt | cut -d'"' -f2)}
for tool in jalv jackd; do
    command -v "$tool" > /dev/null || { echo "$tool not found: apt-get install jalv jackd2" >&2; exit 1; }
done

period=${PERIOD:-1024}

work=$(mktemp -d /tmp/sorrelin-idle.XXXXXX)
export HOME=$work/home LV2_PATH=$work/lv2 JACK_DEFAULT_SERVER=sorrelin-idle-$$ JACK_NO_AUDIO_RESERVATION=1
mkdir -p "$HOME" "$LV2_PATH"
if [ -n "$bundle" ]; then
    cp -r "$bundle" "$LV2_PATH/"
else
    export LV2_PATH=$LV2_PATH:/usr/lib/lv2:/usr/local/lib/lv2
fi

jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "$period" > "$work/jackd.log" 2>&1 &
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
    xvfb-run -a jalv.gtk3 ${GENERIC_UI:+--generic-ui} --jack-name "$JACK_DEFAULT_SERVER" "$uri" > "$work/jalv.log" 2>&1 &
    host=jalv.gtk3
else
    sleep $((seconds + 30)) | jalv -n "$JACK_DEFAULT_SERVER" "$uri" > "$work/jalv.log" 2>&1 &
    host=jalv
fi
sleep 8 # start-up done: presets read, first blocks run, editor shown
jalvPid=$(pgrep -n -f "^$host .*$JACK_DEFAULT_SERVER")

ticks=$(getconf CLK_TCK)
declare -A before
snapshot() {
    for task in /proc/"$jalvPid"/task/*; do
        # Fields after the command name (which may hold spaces): utime and stime are 14 and 15 of the line.
        local stat; stat=$(sed -e 's/^.*) //' "$task/stat" 2> /dev/null) || continue
        local g; read -r -a g <<< "$stat"
        local switches; switches=$(awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n + 0 }' "$task/status" 2> /dev/null) || continue
        echo "$(basename "$task") $(( g[11] + g[12] )) $switches $(tr -d '\n' < "$task/comm")"
    done
}
declare -A switchesBefore
while read -r tid t sw name; do before[$tid]=$t; switchesBefore[$tid]=$sw; done < <(snapshot)
sleep "$seconds"
total=0
totalSwitches=0
echo "$host pid $jalvPid, 48 kHz, period $period, $seconds s; per thread: % of one core, context switches a second:"
while read -r tid t sw name; do
    d=$(( t - ${before[$tid]:-0} ))
    ds=$(( sw - ${switchesBefore[$tid]:-0} ))
    total=$(( total + d ))
    totalSwitches=$(( totalSwitches + ds ))
    [ "$d" -gt 0 ] || [ "$ds" -gt 0 ] && awk -v d="$d" -v ds="$ds" -v s="$seconds" -v hz="$ticks" -v n="$name" -v t="$tid" \
        'BEGIN { printf "  %-8s %-20s %6.2f %8.1f\n", t, n, 100 * d / hz / s, ds / s }'
done < <(snapshot)
awk -v d="$total" -v ds="$totalSwitches" -v s="$seconds" -v hz="$ticks" \
    'BEGIN { printf "total %.2f %% of one core, %.1f context switches a second\n", 100 * d / hz / s, ds / s }'
