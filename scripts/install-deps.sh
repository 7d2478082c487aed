#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking Sorrelin needs.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
packages=(
    build-essential cmake ninja-build ccache pkg-config git
    juce-modules-source juce-tools
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxinerama-dev
    libxrandr-dev libxcursor-dev libxcomposite-dev libgl-dev libcurl4-gnutls-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    lilv-utils liblilv-dev lv2-dev xvfb xauth patch
    jackd2
    fonts-roboto-unhinted
)
# Only scripts/build-manual.sh needs these: the manual's PDF is committed.
if [ "${1:-}" = "--manual" ]; then
    packages+=(weasyprint fonts-dejavu-core)
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
