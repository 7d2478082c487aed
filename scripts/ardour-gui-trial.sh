#!/usr/bin/env bash
# Tries the built VST3 or LV2 in Ardour's GUI the way a user does: Ardour under Xvfb with openbox, a private JACK
# server on the dummy driver, a session with Ardour's sine generator before the plug-in (ardour-gui-session.lua).
# Each round opens the plug-in's editor, opens Ardour's Lua window and then alternates preset picks through
# Ardour's preset path on its GUI thread (ardour-gui-step.lua, typed into the Lua window) with the editor's own
# preset buttons while the transport rolls (the LV2, which has no presets in Ardour: Crushed Room and Round Warmth
# in turn from the editor's own preset menu).
# After every step the transport clock must still move (else Ardour's GUI thread hangs) and Ardour must still run
# (else it crashed). Each round ends as a user ends a session, through Session > Quit and "Save and quit": Ardour
# has to leave on its own with status 0, so the teardown (session close, plug-in destruction) is tried as well.
# Every round is bounded in time.
#
# SORRELIN_TRIAL_EDITOR=0 leaves the editor closed (the plug-in's message thread is then its own) and makes every
# step a Lua pick; SORRELIN_TRIAL_PRESETS="/Drums/Crushed Room,/Bass/Round Warmth" sets the presets the Lua
# steps cycle through (these two move the latency between 107 samples and 0). SORRELIN_TRIAL_PEER=1 runs the same
# rounds with Ardour's own Lua processor ardour-latency-flip.lua in the plug-in's place, its latency flipped
# between 107 samples and 0 by the Lua steps (ardour-latency-flip-step.lua): Ardour's handling of such changes
# without the plug-in.
#
# A bundle built with -DSORRELIN_SANITIZE=ON is loaded with libasan preloaded into Ardour
# (ASAN_OPTIONS=detect_leaks=0); the sanitizer's reports land in the round's folder as asan.*. With
# SORRELIN_TRIAL_ASAN=1 libasan is preloaded for any bundle: its allocator then checks every free in Ardour.
# On Debian 12 with Ardour 7.3, Ardour and ardour7-lua with libasan preloaded hang at start-up, single-threaded,
# in main's bindtextdomain (glibc's _nl_state_lock), so that path stops at the session step there.
#
# Not part of the test suite: it needs apt-get install ardour jackd2 xvfb openbox xdotool imagemagick.
# The clicks are positions in Ardour 7.3's layout on a 1600x1000 screen.
# Usage: scripts/ardour-gui-trial.sh [bundle.vst3|bundle.lv2] [rounds] [steps]
set -euo pipefail
cd "$(dirname "$0")/.."

bundle=$(realpath "${1:-build/Sorrelin_artefacts/Release/VST3/Sorrelin.vst3}")
rounds=${2:-8}
steps=${3:-16}
withEditor=${SORRELIN_TRIAL_EDITOR:-1}
case "$bundle" in
    *.lv2) format=LV2 library=$bundle/libSorrelin.so withEditor=1 ;;
    *) format=VST3 library=$bundle/Contents/x86_64-linux/Sorrelin.so ;;
esac
if [ -n "${SORRELIN_TRIAL_PEER:-}" ]; then
    format=peer withEditor=0
fi
for tool in ardour ardour7-lua jackd Xvfb openbox xdotool import gdb; do
    command -v "$tool" > /dev/null || { echo "$tool not found" >&2; exit 1; }
done
[ -d "$bundle" ] || { echo "no bundle at $bundle" >&2; exit 1; }

work=$(mktemp -d /tmp/sorrelin-ardour-gui.XXXXXX)
display=:$((70 + RANDOM % 50))
export DISPLAY=$display JACK_DEFAULT_SERVER=sorrelin-gui-$$ JACK_NO_AUDIO_RESERVATION=1
preload=""
if [ -n "${SORRELIN_TRIAL_ASAN:-}" ] || ldd "$library" | grep -q libasan; then
    preload=$(gcc -print-file-name=libasan.so)
fi

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done; }
trap cleanup EXIT
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp > "$work/xvfb.log" 2>&1 & pids+=($!)
sleep 2
openbox > "$work/openbox.log" 2>&1 & pids+=($!)
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 > "$work/jackd.log" 2>&1 & pids+=($!)
sleep 2

# One home with the bundle scanned and the session made; every round starts from a copy of it.
template=$work/template
mkdir -p "$template/home/.vst3" "$template/home/.lv2" "$template/home/.config/ardour7"
touch "$template/home/.config/ardour7/.a7" # no first-run wizard
mkdir -p "$template/home/.config/ardour7/scripts"
cp scripts/ardour-latency-flip.lua "$template/home/.config/ardour7/scripts/"
if [ "$format" = LV2 ]; then
    cp -r "$bundle" "$template/home/.lv2/Sorrelin.lv2"
else
    cp -r "$bundle" "$template/home/.vst3/Sorrelin.vst3"
    sleep 1 # Ardour takes a scan cache no newer than the module for stale
fi
# Under a preloaded libasan the scanner writes its cache and then does not exit: it is stopped after a while.
scan() {
    [ "$format" = VST3 ] || return 0
    HOME=$1 LD_PRELOAD=$preload ASAN_OPTIONS=detect_leaks=0 LD_LIBRARY_PATH=/usr/lib/ardour7 \
        timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -f "$1/.vst3/Sorrelin.vst3" > "$2" 2>&1 || true
    grep -q "Saved VST3 plugin cache" "$2" || { echo "the scan failed; log: $2" >&2; exit 1; }
}
scan "$template/home" "$work/scan.log"
HOME=$template/home LD_PRELOAD=$preload ASAN_OPTIONS=detect_leaks=0 \
    timeout 120 ardour7-lua scripts/ardour-gui-session.lua "$template" "$format" > "$work/session.log" 2>&1 || true
grep -qE 'Sorrelin|Latency Flip' "$template/session/trial.ardour" 2> /dev/null \
    || { echo "the session was not made; log: $work/session.log" >&2; exit 1; }
{
    # SORRELIN_TRIAL_PRESETS="/Drums/Crushed Room,/Bass/Round Warmth" gives the Lua steps their own presets.
    if [ "$format" = peer ]; then
        grep -v '^--' scripts/ardour-latency-flip-step.lua
    else
        if [ -n "${SORRELIN_TRIAL_PRESETS:-}" ]; then
            printf 'trialLabels = { "%s" }\n' "$(sed 's/,/", "/g' <<< "$SORRELIN_TRIAL_PRESETS")"
        fi
        grep -v '^--' scripts/ardour-gui-step.lua
    fi
} > "$work/step.lua"

click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-1}"; }
# A factory preset from the editor's preset menu (the LV2 has none in Ardour's): the folder's row, then the
# preset's row of the folder's submenu, which opens to the left.
pick() {
    click 1215 415 1.5
    xdotool mousemove 1189 577; sleep 1
    xdotool mousemove 1385 "$1"; sleep 1
    xdotool mousemove 1191 "$2"; sleep 0.7
    click 1191 "$2" 2
}
clock() { import -window root -crop 160x30+500+48 "$1" 2> /dev/null; md5sum < "$1"; }

summary=()
for round in $(seq 1 "$rounds"); do
    dir=$work/round-$round
    cp -a "$template" "$dir"
    # The scan cache names the module by its path, so every home scans its own copy.
    scan "$dir/home" "$dir/scan.log"
    HOME=$dir/home LD_PRELOAD=$preload ASAN_OPTIONS=detect_leaks=0:log_path=$dir/asan \
        timeout 900 ardour -n -a "$dir/session/trial.ardour" > "$dir/ardour.log" 2>&1 &
    guard=$!
    sleep 3
    ardourPid=$(pgrep -P "$guard" || true)
    result="ok"

    # Engine: JACK (already running), then the memory-lock warning.
    if ! timeout 90 xdotool search --sync --name "Audio/MIDI Setup" > /dev/null; then result="no engine dialog"; fi
    sleep 2
    click 806 379 1.5; xdotool key Down Return; sleep 2
    click 1087 680 8
    click 1256 771 3
    main=$(timeout 60 xdotool search --sync --name "trial - Ardour" | head -1 || true)
    if [ -z "$main" ]; then result="no main window"; fi
    xdotool windowmove "$main" 0 0 windowsize "$main" 1600 1000 2> /dev/null || true
    sleep 2

    # Mixer, the plug-in's editor from its strip, moved aside; Lua window with the step typed in; roll.
    click 1579 92 3
    editor=""
    if [ "$withEditor" = 1 ]; then
        xdotool mousemove 380 294 click --repeat 2 --delay 80 1; sleep 5
        for w in $(xdotool search --name "Sorrelin" 2> /dev/null || true); do
            case "$(xdotool getwindowname "$w" 2> /dev/null)" in *"[$format]"*) editor=$w ;; esac
        done
        if [ -z "$editor" ]; then
            result="no editor"
        else
            xdotool windowmove "$editor" 780 320; sleep 1
        fi
    fi
    # Only with the editor out of the way do the clicks and the typing land in Ardour's menu and Lua window.
    [ "$result" = "ok" ] && click 300 31 1.5
    if [ "$result" = "ok" ]; then
        click 323 442 3
        click 323 403 0.5
        xdotool type --delay 5 --file "$work/step.lua"
        click 158 63 2
    fi

    for step in $(seq 1 "$steps"); do
        [ "$result" = "ok" ] || break
        if [ "$format" = LV2 ] && [ $((step % 2)) -eq 1 ]; then
            pick 655 655        # the editor's own menu: Factory > Drums > Crushed Room (107 samples)
        elif [ "$format" = LV2 ]; then
            pick 577 616        # Factory > Bass > Round Warmth (0 samples)
        elif [ -z "$editor" ] || [ $((step % 2)) -eq 1 ]; then
            click 22 569 2      # Lua window: Run (next factory preset through Ardour)
        else
            click 1099 433 2    # the editor's own next-preset button
        fi
        if ! kill -0 "$ardourPid" 2> /dev/null; then
            result="Ardour ended at step $step"
            break
        fi
        a=$(clock "$dir/clock-a.png"); sleep 2; b=$(clock "$dir/clock-b.png")
        if [ "$a" = "$b" ]; then
            result="GUI frozen at step $step"
            timeout 60 gdb -p "$ardourPid" -batch -ex "thread apply all bt 30" > "$dir/hang-backtrace.txt" 2>&1 || true
            break
        fi
    done
    import -window root "$dir/last.png" 2> /dev/null || true

    # Session > Quit, saving: the teardown a user goes through. Ardour's exit status says how it went.
    if kill -0 "$ardourPid" 2> /dev/null; then
        xdotool windowactivate --sync "$main" 2> /dev/null || true
        xdotool key --window "$main" ctrl+q; sleep 3
        import -window root "$dir/quit.png" 2> /dev/null || true
        # The session changed, so Ardour asks; its default button is "Save and quit".
        dialog=$(timeout 20 xdotool search --sync --name "Unsaved Session" | head -1 || true)
        if [ -n "$dialog" ]; then
            xdotool windowactivate --sync "$dialog" 2> /dev/null || true
            xdotool key --window "$dialog" Return
        fi
        for _ in $(seq 1 60); do kill -0 "$ardourPid" 2> /dev/null || break; sleep 1; done
        if kill -0 "$ardourPid" 2> /dev/null; then
            [ "$result" = "ok" ] && result="Ardour did not quit"
            kill -9 "$ardourPid" 2> /dev/null || true
        fi
    fi
    wait "$guard" 2> /dev/null && status=0 || status=$?
    [ "$result" = "ok" ] && [ "$status" != 0 ] && result="Ardour exited with status $status"
    reports=$(ls "$dir"/asan.* 2> /dev/null | wc -l || true)
    heap=$(grep -lE "AddressSanitizer|malloc\(\)|free\(\)|corrupted|double free|sysmalloc" "$dir/ardour.log" "$dir"/asan.* 2> /dev/null | wc -l || true)
    summary+=("round $round: $result; sanitizer reports $reports; logs naming heap faults $heap")
    echo "${summary[-1]}"
done

printf '%s\n' "${summary[@]}" > "$work/summary.txt"
echo "Logs, screenshots and backtraces: $work"
