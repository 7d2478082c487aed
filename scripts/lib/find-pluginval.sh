# Sourced by scripts/test.sh: finds pluginval, which is not a Debian package.
# find_pluginval sets `pluginval` to the validator's absolute path, or to nothing when it is not there. It looks at
# PLUGINVAL (which must then name it), shared/tools beside the repository (beside the main clone when this is a
# git worktree), shared/tools beside this checkout, and PATH. Without it a developer's run skips the two pluginval
# checks with one line saying so; under CI=true (.ci/run) a missing pluginval is an error.
find_pluginval()
{
    pluginval=
    if [ -n "${PLUGINVAL:-}" ]; then
        if [ ! -x "$PLUGINVAL" ]; then
            echo "pluginval not found at PLUGINVAL=$PLUGINVAL" >&2
            return 1
        fi
        pluginval=$(realpath "$PLUGINVAL")
        return 0
    fi

    local gitDir candidate
    gitDir=$(git rev-parse --path-format=absolute --git-common-dir 2>/dev/null || echo "$PWD/.git")
    for candidate in "$(dirname "$gitDir")/../shared/tools/pluginval" "$PWD/../shared/tools/pluginval" \
                     "$(command -v pluginval || true)"; do
        if [ -n "$candidate" ] && [ -x "$candidate" ]; then
            pluginval=$(realpath "$candidate")
            return 0
        fi
    done

    if [ "${CI:-}" = true ]; then
        echo "pluginval not found: CI needs it (set PLUGINVAL or put shared/tools beside the repository)" >&2
        return 1
    fi
    echo "pluginval not found: the two pluginval checks (VST3, LV2) are skipped (set PLUGINVAL to run them)" >&2
}
