#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ and runs every test there. Every finding stops the program
# that meets it, so the test fails. SANITIZE_JOBS sets the parallel jobs
# (default: the processor count).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${SANITIZE_JOBS:-$(nproc)}"
cmake -S . -B build-asan -DVL_SANITIZE=ON
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure --timeout 600
