#!/usr/bin/env bash
# Installs the dependencies, builds the plug-ins in Release, installs them for the current user
# and renders the built-in demo programme through the installed VST3 with the offline host.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
build="$root/build-release"

scripts/install-deps.sh

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTARSINE_BUILD_TESTS=OFF -DTARSINE_BUILD_BENCH=OFF
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target TarsineR7s_VST3 TarsineR7s_VST tarsine_offline_host

artefacts="$build/plugin/TarsineR7s_artefacts/Release"
vst3_dir="$HOME/.vst3"
vst2_dir="$HOME/.vst"
mkdir -p "$vst3_dir" "$vst2_dir"
rm -rf "$vst3_dir/TarsineR7s.vst3"
cp -R "$artefacts/VST3/TarsineR7s.vst3" "$vst3_dir/"
cp "$artefacts/VST/libTarsineR7s.so" "$vst2_dir/TarsineR7s.so"
echo "installed: $vst3_dir/TarsineR7s.vst3"
echo "installed: $vst2_dir/TarsineR7s.so"

host="$build/tools/tarsine_offline_host"
demo="$build/demo"
mkdir -p "$demo"
"$host" --make-demo "$demo/demo-input.wav" --seconds 30
echo
"$host" "$vst3_dir/TarsineR7s.vst3" "$demo/demo-input.wav" "$demo/demo-output.wav"
