#!/usr/bin/env bash
# The test command's pluginval lookup, in a fresh clone with and without shared/ beside it, as a developer (who may
# skip the two pluginval checks) and under CI (which may not).
set -uo pipefail
lookup=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

git init -q "$work/clone"
mkdir -p "$work/elsewhere"
printf '#!/bin/sh\n' > "$work/elsewhere/pluginval"
chmod +x "$work/elsewhere/pluginval"

failures=0
# Runs the lookup in the clone with a PATH that holds no pluginval; prints "<status> <path>|<stderr lines>".
run()
{
    (cd "$work/clone" && env -u PLUGINVAL -u CI PATH=/usr/bin:/bin "$@" bash -c \
        'source "$0"; find_pluginval 2>"$1"; s=$?; echo "$s ${pluginval}|$(wc -l < "$1")"' "$lookup" "$work/stderr")
}
expect()
{
    local what=$1 wanted=$2 got
    shift 2
    got=$(run "$@")
    if [ "$got" != "$wanted" ]; then
        echo "FAIL $what: wanted '$wanted', got '$got'; stderr: $(cat "$work/stderr")"
        failures=$((failures + 1))
    else
        echo "ok   $what"
    fi
}

# Nothing beside the clone: a developer's run goes on without pluginval and says so in one line; CI stops.
expect "missing, developer"      "0 |1"
grep -q "skipped" "$work/stderr" || { echo "FAIL the skip line does not say the checks are skipped"; failures=$((failures + 1)); }
expect "missing, CI"             "1 |1" CI=true
expect "named but absent"        "1 |1" PLUGINVAL="$work/elsewhere/absent"
expect "named but absent, CI"    "1 |1" CI=true PLUGINVAL="$work/elsewhere/absent"
expect "named"                   "0 $work/elsewhere/pluginval|0" PLUGINVAL="$work/elsewhere/pluginval"
expect "named, CI"               "0 $work/elsewhere/pluginval|0" CI=true PLUGINVAL="$work/elsewhere/pluginval"
expect "on PATH"                 "0 $work/elsewhere/pluginval|0" PATH="$work/elsewhere:/usr/bin:/bin"

# shared/tools beside the clone, as on the team's machines.
mkdir -p "$work/shared/tools"
cp "$work/elsewhere/pluginval" "$work/shared/tools/pluginval"
expect "beside the clone"        "0 $work/shared/tools/pluginval|0"
expect "beside the clone, CI"    "0 $work/shared/tools/pluginval|0" CI=true

# A worktree elsewhere finds the shared tools beside its main clone.
git -C "$work/clone" -c user.name=t -c user.email=t@t commit -q --allow-empty -m init
git -C "$work/clone" worktree add -q "$work/elsewhere/wt"
got=$(cd "$work/elsewhere/wt" && env -u PLUGINVAL -u CI PATH=/usr/bin:/bin bash -c \
    'source "$0"; find_pluginval 2>/dev/null; echo "$? $pluginval"' "$lookup")
if [ "$got" != "0 $work/shared/tools/pluginval" ]; then
    echo "FAIL worktree: got '$got'"
    failures=$((failures + 1))
else
    echo "ok   worktree"
fi

exit $((failures > 0))
