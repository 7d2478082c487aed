#!/usr/bin/env bash
# Tries the built VST3 and LV2 in Ardour, headless: a private JACK server on the dummy driver, a HOME of its own
# with the bundles installed and the VST3 scanned, and ardour-trial.lua (or SORRELIN_TRIAL_LUA) run by ardour7-lua
# for each format (SORRELIN_TRIAL_FORMATS, by default "VST3 LV2"), from build/Sorrelin_artefacts/Release or
# SORRELIN_TRIAL_ARTEFACTS (a folder with VST3/Sorrelin.vst3 and LV2/Sorrelin.lv2: another build, side by side),
# at JACK's period SORRELIN_TRIAL_PERIOD (1024 samples unless set).
# Not part of the test suite: it needs Debian's ardour and jackd2, which the build does not
# (apt-get install ardour jackd2). Build first: cmake --build build --target Sorrelin_VST3 Sorrelin_LV2
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in ardour7-lua jackd; do
    command -v "$tool" > /dev/null || { echo "$tool not found: apt-get install ardour jackd2" >&2; exit 1; }
done
artefacts=${SORRELIN_TRIAL_ARTEFACTS:-$PWD/build/Sorrelin_artefacts/Release}
work=$(mktemp -d /tmp/sorrelin-ardour.XXXXXX)
export HOME=$work/home JACK_DEFAULT_SERVER=sorrelin-trial-$$ JACK_NO_AUDIO_RESERVATION=1
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.config/ardour7/scripts"
cp -r "$artefacts/VST3/Sorrelin.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/Sorrelin.lv2" "$HOME/.lv2/"
cp scripts/ardour-capture.lua "$HOME/.config/ardour7/scripts/"

jackd -t 10000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p ${SORRELIN_TRIAL_PERIOD:-1024} > "$work/jackd.log" 2>&1 &
jackPid=$!
trap 'kill "$jackPid" 2> /dev/null; wait "$jackPid" 2> /dev/null || true' EXIT
sleep 2

# Ardour reads VST3 plug-ins only from its scan cache, and takes a cache older than the module for stale.
sleep 1
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/Sorrelin.vst3" > "$work/scan.log" 2>&1

lua=${SORRELIN_TRIAL_LUA:-scripts/ardour-trial.lua}
for format in ${SORRELIN_TRIAL_FORMATS:-VST3 LV2}; do
    ardour7-lua "$lua" "$format" "$work" > "$work/$format.log" 2>&1 \
        || { echo "ardour7-lua failed on the $format; log: $work/$format.log" >&2; exit 1; }
    grep -E "track|insert|processors|presets|picked|saved" "$work/$format.log"
done
echo "Logs and sessions: $work"
