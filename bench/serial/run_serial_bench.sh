#!/usr/bin/env bash
# Builds the serial benchmark in Release and prints its figures: telnet line
# throughput through the FOSSIL layer against socat over loopback, and the
# CPU an idle connected line uses.  Needs socat on PATH.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target serial_bench >/dev/null
"$build/bin/serial_bench"
