#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (build-fuzz/) and runs
# each on its seed corpus for FUZZ_SECONDS (default 20). Any crash, leak or
# sanitizer finding fails the run; the input that caused it is kept in
# build-fuzz/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-20}"
jobs="${FUZZ_JOBS:-$(nproc)}"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVL_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz --target fuzz_targets -j"$jobs"
out=build-fuzz/fuzz
mkdir -p "$out/findings"
targets=$(find "$out" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort)
if [ -z "$targets" ]; then
  echo "no fuzz targets were built" >&2
  exit 1
fi
failed=0
for t in $targets; do
  name=$(basename "$t")
  work="$out/$name.corpus"
  mkdir -p "$work"
  echo "== $name (${seconds}s)"
  if ! UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
      "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$out/findings/$name-" "$work" "$out/$name.seeds" >"$out/$name.log" 2>&1; then
    echo "$name FAILED; see $out/$name.log" >&2
    tail -40 "$out/$name.log" >&2
    failed=1
  else
    grep -E "stat::number_of_executed_units" "$out/$name.log" || true
  fi
done
exit $failed
