#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a
# given time, one after another.
#   fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]     default: 180 s, all targets
# New corpus entries go to build-fuzz/corpus/<target>; a crash or hang leaves
# its input in build-fuzz/findings/: turn it into a fixture under
# fuzz/regressions/<target>/ (and a unit test where it shows a fault).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/common.sh"
ensure_packages clang libclang-rt-14-dev cmake ninja-build libgtest-dev

seconds="${1:-180}"
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then targets=(numbers codec run csv csv_input xlsx xlsx_reader model missing statfile kinds); fi

dir="$ROOT/build-fuzz"
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$dir" -G Ninja -DDRAVIK_FUZZ=ON -DDRAVIK_GUI=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
fi
cmake --build "$dir" --target "${targets[@]/#/fuzz_}" >&2

mkdir -p "$dir/findings"
status=0
for t in "${targets[@]}"; do
  mkdir -p "$dir/corpus/$t"
  seeds=("$ROOT/fuzz/corpus/$t")
  [ -d "$ROOT/fuzz/regressions/$t" ] && seeds+=("$ROOT/fuzz/regressions/$t")
  echo "== fuzz_$t for ${seconds}s" >&2
  # A unit may take 60 s: a variable of 10,000 categories takes 0.4 s in the
  # normal build and over 10 s in this instrumented one, which is no hang.
  if ! "$dir/bin/fuzz_$t" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$dir/findings/$t-" "$dir/corpus/$t" "${seeds[@]}" \
      2>"$dir/fuzz_$t.log"; then
    echo "fuzz_$t found a problem: see $dir/fuzz_$t.log and $dir/findings/" >&2
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^Done' "$dir/fuzz_$t.log" >&2 || true
done
exit $status
