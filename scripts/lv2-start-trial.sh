#!/usr/bin/env bash
# Monitors a steady 220 Hz tone through the built LV2 in jalv, headless, on a private JACK server (dummy driver),
# while jack_transport starts, locates, stops and starts the transport again, and reports the largest step between
# neighbouring output samples against the tone's own (a click at a start of playback shows as a step several times
# the tone's own). The plug-in starts from a factory tremolo with its LFO synced to one beat, at the oversampling
# factor given (the preset's own 2x when none is).
# Not part of the test suite: needs Debian's jalv and jackd2 (apt-get install jalv jackd2).
# Usage: scripts/lv2-start-trial.sh [oversampling factor] [LV2 bundle, default build/Sorrelin_artefacts/Release/LV2/Sorrelin.lv2]
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in jalv jackd jack_transport jack_lsp jack_connect cc python3; do
    command -v "$tool" > /dev/null || { echo "$tool not found: apt-get install jalv jackd2" >&2; exit 1; }
done
factor=${1:-}
bundle=${2:-$PWD/build/Sorrelin_artefacts/Release/LV2/Sorrelin.lv2}
source scripts/lib/lv2-trial.sh
prepare_lv2_trial start "$bundle"

preset=$XDG_DATA_HOME/Sorrelin/userPresets/SorrelinDefault.json
sed 's/"LFO1 Frac": 0.0/"LFO1 Frac": 8.0/' "$bundle/Resources/factory/Creative/Tremolo Fuzz.json" > "$preset"
if [ -n "$factor" ]; then
    sed -i "s/\"OverSampleFactor\": [0-9.]*/\"OverSampleFactor\": $factor.0/" "$preset"
fi

# A JACK client that plays the tone and records what comes back, for a bounded time, into raw floats.
cat > "$work/tone.c" <<'C'
#include <jack/jack.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
static jack_port_t *out, *in;
static float* recorded;
static volatile size_t length, capacity;
static double phase, step;
static int process (jack_nframes_t n, void* arg)
{
    (void) arg;
    float* o = jack_port_get_buffer (out, n);
    const float* i = jack_port_get_buffer (in, n);
    for (jack_nframes_t k = 0; k < n; ++k)
    {
        o[k] = 0.5f * (float) sin (phase);
        phase = fmod (phase + step, 2.0 * M_PI);
        if (length < capacity)
            recorded[length++] = i[k];
    }
    return 0;
}
int main (int argc, char** argv)
{
    jack_client_t* client = jack_client_open ("tone", JackNoStartServer, NULL);
    if (client == NULL || argc < 3)
        return 1;
    const double rate = jack_get_sample_rate (client);
    step = 2.0 * M_PI * 220.0 / rate;
    capacity = (size_t) (atof (argv[1]) * rate);
    recorded = calloc (capacity, sizeof (float));
    out = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    in = jack_port_register (client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (client, process, NULL);
    jack_activate (client);
    for (int waited = 0; length < capacity && waited < 600; ++waited)
        usleep (100000);
    jack_deactivate (client);
    FILE* f = fopen (argv[2], "wb");
    fwrite (recorded, sizeof (float), length, f);
    fclose (f);
    jack_client_close (client);
    return length < capacity ? 2 : 0;
}
C
cc -O2 -o "$work/tone" "$work/tone.c" -ljack -lm

start_dummy_jack "$work"

timeout 60 jalv -i -n jalv "$uri" > "$work/jalv.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do jack_lsp | grep -q "^jalv:" && break; sleep 0.1; done
sleep 1
mapfile -t ins < <(jack_lsp | awk 'index ($0, "jalv:audio_in_") == 1 && n++ < 2')
mapfile -t outs < <(jack_lsp | awk 'index ($0, "jalv:audio_out_") == 1')

seconds=16
timeout 60 "$work/tone" "$seconds" "$work/out.f32" &
tonePid=$!
pids+=("$tonePid")
for _ in $(seq 100); do jack_lsp | grep -q "^tone:in" && break; sleep 0.1; done
for port in "${ins[@]}"; do jack_connect tone:out "$port"; done
jack_connect "${outs[0]}" tone:in

# Two starts, each followed by two locates while rolling, with a stop between: six chances for a click.
{ sleep 2; echo "locate 0"; echo play; sleep 2; echo "locate 96000"; sleep 2; echo "locate 480000"; sleep 2; echo stop
  sleep 1.5; echo play; sleep 2; echo "locate 48000"; sleep 2; echo "locate 960000"; sleep 2; echo stop; echo quit; } \
    | timeout 40 jack_transport > "$work/transport.log" 2>&1 || true
wait "$tonePid" || { echo "the recording ran short; logs: $work" >&2; exit 1; }

python3 - "$work/out.f32" <<'PY'
import array, sys
y = array.array ('f')
with open (sys.argv[1], 'rb') as f:
    y.frombytes (f.read())
rate = 48000
y = y[rate:]                             # the first second holds the tone's own onset, at its connection
steps = [abs (y[i] - y[i - 1]) for i in range (1, len (y))]
window = rate // 100
maxima = sorted (max (steps[k:k + window]) for k in range (0, len (steps) - window, window))
own = maxima[len (maxima) // 2]          # most 10 ms windows are the tone's own
largest = max (range (len (steps)), key = steps.__getitem__)
clicks = [k for k in range (0, len (steps) - window, window) if max (steps[k:k + window]) > 2.0 * own]
print ("tone's own largest step (median over 10 ms windows) %.4f; largest step %.4f at %.3f s (%.1f times);"
       " 10 ms windows with a step above twice the tone's own: %d%s"
       % (own, steps[largest], (largest + 1) / rate + 1, steps[largest] / own, len (clicks),
          (" at " + ", ".join ("%.2f s" % (k / rate + 1) for k in clicks)) if clicks else ""))
PY
echo "Logs and recording: $work"
