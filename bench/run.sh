#!/usr/bin/env bash
# Builds and runs every benchmark: each bench/<topic>/ folder builds the
# program <topic>_bench, which prints its own figures.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 1
status=0
for dir in bench/*/; do
    topic=$(basename "$dir")
    [ -f "$dir/CMakeLists.txt" ] || continue
    target="${topic}_bench"
    if ! cmake --build "$build" -j"$(nproc)" --target "$target" >/dev/null; then
        echo "$topic  build failed"
        status=1
        continue
    fi
    "$build/bin/$target" || { echo "$topic  run failed"; status=1; }
done
exit $status
