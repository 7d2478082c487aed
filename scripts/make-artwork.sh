#!/usr/bin/env bash
# Paints every embedded picture into resources/embedded and a contact sheet of them into build/artwork-sheet.png.
# The pictures are committed; the test artwork.committedPicturesMatchTheGenerator keeps them in step with the code.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j4 --target sorrelin_artwork
tool=$(find build/tools/artwork -type f -name sorrelin_artwork -perm -u+x | head -n 1)
"$tool" resources/embedded --sheet build/artwork-sheet.png
