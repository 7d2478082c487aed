#!/usr/bin/env bash
# Installs the Debian packages, builds Sorrelin in Release, installs the VST3 into ~/.vst3 and the LV2 into ~/.lv2,
# and starts the Standalone when there is a display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target Sorrelin_VST3 Sorrelin_LV2 Sorrelin_Standalone

artefacts=build/Sorrelin_artefacts/Release
mkdir -p ~/.vst3 ~/.lv2
rm -rf ~/.vst3/Sorrelin.vst3 ~/.lv2/Sorrelin.lv2
cp -r "$artefacts/VST3/Sorrelin.vst3" ~/.vst3/
cp -r "$artefacts/LV2/Sorrelin.lv2" ~/.lv2/

standalone="$PWD/$artefacts/Standalone/Sorrelin"
echo "Installed: ~/.vst3/Sorrelin.vst3 and ~/.lv2/Sorrelin.lv2"
if [ -n "${DISPLAY:-}" ]; then
    echo "Starting the Standalone: $standalone"
    exec "$standalone"
else
    echo "No display here: start the Standalone on a desktop with"
    echo "  $standalone"
    echo "or run it headless for a look: xvfb-run -a $standalone"
fi
