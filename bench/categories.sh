#!/usr/bin/env bash
# Category scaling: one categorical variable of p categories and n = max(20 p, 10,000) cases,
# with random and with equal counts (bench/gen_categories.py), ours beside the numpy peer
# (../shared/peers/peer_numpy.py). Prints a table of wall times and peak memory, then our
# per-stage profiles and the BLAS kernel numpy ran with.
#
#   bench/categories.sh [--sizes "50 100 200 250 1000 5000"] [--peer-max P]
#
#   --sizes     the category counts (default: 50 100 200 250 1000 5000)
#   --peer-max  largest p the peer is run for (default 1000: at 5,000 categories and 100,000
#               cases its dense indicator and centred matrices alone take 8 GB, and its CSV
#               of 5 * 10^8 numbers takes longer than the rest of the table)
#
# Ours is the whole batch command (dravik-convert --profile), report writing included, at
# every p: the literal solver up to 250 categories, the exact one above. Wall and user
# seconds are both shown, since on a loaded machine user time is the steadier figure.
# The peer is timed with OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE unset in its command only.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

SIZES="50 100 200 250 1000 5000"
PEER_MAX=1000
while (($#)); do
  case "$1" in
    --sizes) SIZES="$2"; shift 2 ;;
    --peer-max) PEER_MAX="$2"; shift 2 ;;
    *) sed -n '2,19p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done

PEERS="$(cd "$ROOT/.." && pwd)/shared/peers"
ensure_packages g++ cmake ninja-build libgtest-dev time python3-numpy python3-threadpoolctl

BUILD="$ROOT/build-bench"
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DDRAVIK_GUI=OFF >&2
fi
cmake --build "$BUILD" --target dravik-convert -j2 >&2
DATA="$BUILD/bench-data"
mkdir -p "$DATA"
PY=/usr/bin/python3

ROWS=()
PROFILES=""
for p in $SIZES; do
  n=$((20 * p))
  ((n < 10000)) && n=10000
  for counts in random equal; do
    input="$DATA/categories_${p}_${counts}_${n}.txt"
    [ -f "$input" ] || "$PY" "$ROOT/bench/gen_categories.py" --categories "$p" --cases "$n" \
      --counts "$counts" --output "$input"
    echo "p = $p, $counts counts, $n cases ..." >&2
    what="whole run"
    rm -f "$DATA/out.report"
    /usr/bin/time -f '%e %U %M' -o "$DATA/.time" "$BUILD/bin/dravik-convert" --quiet --profile \
      "$input" "$DATA/out.report" 2>"$DATA/.profile"
    profile=$(cat "$DATA/.profile")
    rm -f "$DATA/out.report"
    read -r ours_wall ours_user ours_kb <"$DATA/.time"
    PROFILES+=$'\n'"p = $p, $counts counts, $n cases ($what):"$'\n'"$profile"$'\n'
    peer_wall="-" peer_user="-" peer_mib="-" ratio="-"
    if ((p <= PEER_MAX)); then
      env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE /usr/bin/time -f '%e %U %M' -o "$DATA/.time" \
        "$PY" "$PEERS/peer_numpy.py" "$input" "$DATA/out.csv" >/dev/null
      read -r peer_wall peer_user peer_kb <"$DATA/.time"
      peer_mib=$(awk -v k="$peer_kb" 'BEGIN { printf "%.0f", k / 1024 }')
      ratio=$(awk -v a="$ours_wall" -v b="$peer_wall" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')
      rm -f "$DATA/out.csv"
    fi
    ROWS+=("| $p | $counts | $n | $what | $ours_wall | $ours_user | $(awk -v k="$ours_kb" 'BEGIN { printf "%.0f", k / 1024 }') | $peer_wall | $peer_user | $peer_mib | $ratio |")
  done
done

echo "| p | counts | cases | ours: what is timed | ours wall s | ours user s | ours MiB | numpy wall s | numpy user s | numpy MiB | ours / numpy (wall) |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${ROWS[@]}"
echo
echo "Our stage profiles:"
echo "$PROFILES"
echo "BLAS kernel of the numpy peer (threadpoolctl; netlib's reference BLAS has no thread pool"
echo "and is then named by the library numpy loaded):"
env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE "$PY" - <<'PYEOF'
import numpy, threadpoolctl
numpy.linalg.eigh(numpy.eye(3))
info = threadpoolctl.threadpool_info()
for lib in info:
    print("  %s %s, %s, %s threads" % (lib.get("internal_api"), lib.get("version"),
                                       lib.get("architecture"), lib.get("num_threads")))
if not info:
    import os
    libs = sorted({line.split()[-1] for line in open("/proc/self/maps")
                   if "blas" in line or "lapack" in line})
    for path in libs:
        print("  %s -> %s" % (path, os.path.realpath(path)))
PYEOF
