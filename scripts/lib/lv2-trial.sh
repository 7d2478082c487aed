# What the LV2 trials in jalv share. prepare_lv2_trial NAME BUNDLE makes a work folder of the trial's own (`work`)
# with a HOME in it that holds a copy of the bundle and an empty user preset folder, names a JACK server for it,
# and sets `uri` to the bundle's plug-in.

prepare_lv2_trial()
{
    uri=$(sed -n 's/^<\(https\?:[^>]*\)>$/\1/p' "$2/manifest.ttl" | head -1)
    work=$(mktemp -d "/tmp/sorrelin-$1.XXXXXX")
    export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
    export JACK_DEFAULT_SERVER=sorrelin-$1-$$ JACK_NO_AUDIO_RESERVATION=1
    mkdir -p "$HOME/.lv2" "$XDG_DATA_HOME/Sorrelin/userPresets"
    cp -r "$2" "$HOME/.lv2/"
}

# A JACK server of a trial's own, on the dummy driver at 48 kHz and 1024 samples: start_dummy_jack WORK starts it
# under the name in JACK_DEFAULT_SERVER (its log in WORK/jackd.log), and at exit it stops, together with every
# process the trial added to `pids`.

start_dummy_jack()
{
    jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 > "$1/jackd.log" 2>&1 &
    jackPid=$!
    pids=()
    trap stop_dummy_jack EXIT
    sleep 2
}

stop_dummy_jack()
{
    for pid in "${pids[@]}" "$jackPid"; do kill "$pid" 2> /dev/null || true; done
    wait 2> /dev/null || true
}
