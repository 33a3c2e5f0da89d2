# Sourced by the scripts that time the offline host: sets $host and $bundle for the build folder
# in $build, and builds the plug-in and the host in Release there when either is missing.
host="$build/tools/tarsine_offline_host"
bundle="$build/plugin/TarsineR7s_artefacts/Release/VST3/TarsineR7s.vst3"

if [ ! -x "$host" ] || [ ! -d "$bundle" ]; then
    scripts/install-deps.sh
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DTARSINE_BUILD_TESTS=OFF -DTARSINE_BUILD_BENCH=OFF
    cmake --build "$build" -j"$(nproc)" --target TarsineR7s_VST3 tarsine_offline_host
fi
