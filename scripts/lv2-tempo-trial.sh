#!/usr/bin/env bash
# Tries the built LV2's tempo sync in real hosts, headless, on a private JACK server (dummy driver): Ardour
# (ardour7-lua, scripts/ardour-tempo-trial.lua) at each tempo, and jalv under a JACK timebase master
# (jack_transport). The plug-in starts from a default preset with its LFO synced to one beat on the tube drive,
# so the output swells at tempo / 60 Hz; the rate is measured from a recording of the output
# (scripts/lib/lfo-rate.py). Each host also locates twice while rolling, and the plug-in's log lines (sent to
# standard error here) show how many starts of playback it saw: one per start of the transport (Ardour stops
# the transport for a locate and starts it again; jalv's JACK transport rolls on).
# Not part of the test suite: needs Debian's ardour, jalv and jackd2 (apt-get install ardour jalv jackd2).
# In Ardour the VST3 beside the LV2 (when built) runs the same session for comparison.
# Usage: scripts/lv2-tempo-trial.sh [LV2 bundle, default build/Sorrelin_artefacts/Release/LV2/Sorrelin.lv2]
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in ardour7-lua jalv jackd jack_transport jack_rec jack_simple_client cc python3; do
    command -v "$tool" > /dev/null || { echo "$tool not found: apt-get install ardour jalv jackd2" >&2; exit 1; }
done
bundle=${1:-$PWD/build/Sorrelin_artefacts/Release/LV2/Sorrelin.lv2}
source scripts/lib/lv2-trial.sh
prepare_lv2_trial tempo "$bundle"
vst3=$PWD/build/Sorrelin_artefacts/Release/VST3/Sorrelin.vst3
formats=(LV2)
if [ -d "$vst3" ]; then
    mkdir -p "$HOME/.vst3"
    cp -r "$vst3" "$HOME/.vst3/"
    formats+=(VST3)
fi

# The default preset: a factory tremolo with its LFO synced to one beat (beat fraction 8).
sed 's/"LFO1 Frac": 0.0/"LFO1 Frac": 8.0/' "$bundle/Resources/factory/Creative/Tremolo Fuzz.json" \
    > "$XDG_DATA_HOME/Sorrelin/userPresets/SorrelinDefault.json"

# The plug-in logs to syslog, which a container may not have: a preloaded shim writes the lines to stderr.
cat > "$work/syslog-to-stderr.c" <<'C'
#include <stdarg.h>
#include <stdio.h>
void openlog (const char* i, int o, int f) { (void) i; (void) o; (void) f; }
void vsyslog (int p, const char* f, va_list a) { (void) p; vfprintf (stderr, f, a); fputc ('\n', stderr); }
void syslog (int p, const char* f, ...) { va_list a; va_start (a, f); vsyslog (p, f, a); va_end (a); }
void __syslog_chk (int p, int flag, const char* f, ...) { (void) flag; va_list a; va_start (a, f); vsyslog (p, f, a); va_end (a); }
C
cc -shared -fPIC -O1 -o "$work/syslog-to-stderr.so" "$work/syslog-to-stderr.c"
shim=$work/syslog-to-stderr.so

start_dummy_jack "$work"
if [ -d "$HOME/.vst3/Sorrelin.vst3" ]; then
    # Ardour reads VST3 plug-ins only from its scan cache, and takes a cache older than the module for stale.
    sleep 1
    LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/Sorrelin.vst3" > "$work/scan.log" 2>&1
fi

# Waits up to $2 seconds for $1 to hold the text $3.
await() { for _ in $(seq $(($2 * 10))); do grep -q "$3" "$1" 2> /dev/null && return 0; sleep 0.1; done; return 1; }

starts() { grep -c "start playing" "$1" || true; }

for format in "${formats[@]}"; do
for bpm in 90 140; do
    log=$work/ardour-$format-$bpm.log
    LD_PRELOAD=$shim ardour7-lua scripts/ardour-tempo-trial.lua "$format" "$bpm" "$work" 10 > "$log" 2>&1 &
    hostPid=$!
    pids+=("$hostPid")
    await "$log" 60 "^rolling" || { echo "Ardour did not roll at $bpm bpm; log: $log" >&2; exit 1; }
    port=$(jack_lsp | awk '/Tempo\/audio_out 1$/ && ! found { print; found = 1 }')
    jack_rec -f "$work/ardour-$format-$bpm.wav" -d 8 "$port" > /dev/null 2>&1
    wait "$hostPid" || { echo "ardour7-lua failed at $bpm bpm; log: $log" >&2; exit 1; }
    # Now and then JACK drops Ardour's client while Ardour connects the new track, before the plug-in is in it.
    if grep -q "JACK HALTED" "$log"; then
        echo "Ardour, $format, $bpm bpm: JACK dropped Ardour's client; run the trial again (log: $log)"
        continue
    fi
    echo "Ardour, $format, $(grep -m1 '^tempo at 0' "$log"):" \
         "$(python3 scripts/lib/lfo-rate.py "$work/ardour-$format-$bpm.wav" | cut -d: -f2-)," \
         "starts of playback seen: $(starts "$log") (locates while rolling: $(grep -c '^located' "$log"))"
done
done

jack_simple_client > "$work/simple.log" 2>&1 &
pids+=($!)
for bpm in 90 140; do
    log=$work/jalv-$bpm.log
    LD_PRELOAD=$shim jalv -i -n "jalv-$bpm" "$uri" > "$log" 2>&1 &
    hostPid=$!
    pids+=("$hostPid")
    for _ in $(seq 100); do jack_lsp | grep -q "^jalv-$bpm:" && break; sleep 0.1; done
    sleep 1
    mapfile -t ins < <(jack_lsp | awk -v c="jalv-$bpm:" 'index ($0, c "audio_in_") == 1 && n++ < 2')
    mapfile -t outs < <(jack_lsp | awk -v c="jalv-$bpm:" 'index ($0, c "audio_out_") == 1')
    mapfile -t srcs < <(jack_lsp | awk '/^jack_simple_client:/')
    for i in 0 1; do jack_connect "${srcs[$i]}" "${ins[$i]}" 2> /dev/null || true; done
    { echo master; echo "tempo $bpm"; echo "locate 0"; echo play; sleep 12; echo "locate 240000"; sleep 1
      echo "locate 48000"; sleep 1; echo stop; sleep 0.5; echo quit; } | jack_transport > "$work/transport-$bpm.log" 2>&1 &
    transportPid=$!
    sleep 2
    jack_rec -f "$work/jalv-$bpm.wav" -d 8 "${outs[0]}" > /dev/null 2>&1
    wait "$transportPid" || true
    kill "$hostPid" 2> /dev/null || true
    wait "$hostPid" 2> /dev/null || true
    echo "jalv under a timebase master at $bpm bpm: $(python3 scripts/lib/lfo-rate.py "$work/jalv-$bpm.wav" | cut -d: -f2-)," \
         "starts of playback seen: $(starts "$log") (2 locates while rolling)"
done
echo "Logs and recordings: $work"
