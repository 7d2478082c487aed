#!/usr/bin/env bash
# Builds the help manual, resources/bundle/SorrelinHelp.pdf, from resources/manual/SorrelinHelp.html:
# photographs the real editor under Xvfb with sorrelin_snapshot, then lays the page out with WeasyPrint.
# The PDF is committed (WeasyPrint is a large install), and the build copies it into every bundle.
# Needs: bash scripts/install-deps.sh --manual
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j4 --target sorrelin_snapshot

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp resources/manual/SorrelinHelp.html resources/manual/manual.css "$work/"

snapshot=build/tools/manual/sorrelin_snapshot_artefacts/Release/sorrelin_snapshot
(cd "$work" && HOME="$work/home" XDG_DATA_HOME="$work/home/data" \
    xvfb-run -a --server-args="-screen 0 1280x1024x24" "$OLDPWD/$snapshot" editor.png save-dialog.png)

weasyprint "$work/SorrelinHelp.html" resources/bundle/SorrelinHelp.pdf
echo "wrote resources/bundle/SorrelinHelp.pdf"
