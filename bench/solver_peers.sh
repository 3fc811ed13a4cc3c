#!/usr/bin/env bash
# Times the eigen-solver of one large categorical variable end to end against
# the numpy peer (../shared/peers/peer_numpy.py): on a polls-like input
# (make_polls_like.py: 4,208 cases, one variable of 195 categories with counts
# falling as 1/rank, a few small ones) and on one variable of 100, 150, 200
# and 250 categories at 20,000 cases with random counts (gen_categories.py).
# Ours runs on one thread, two threads and all cores (DRAVIK_THREADS); the peer on
# Debian's numpy (reference BLAS) and on OpenBLAS with one thread
# (with_openblas.sh, as a pip-installed numpy runs). Runs are interleaved:
# each round runs every program once on an input, starting with a different
# one each round, and the ratios are taken within the round. Prints, per input
# and program, the medians of processor time (user + system) and wall time,
# and the medians of the paired ratios to the OpenBLAS peer, with the load
# average before and after; exits 1 when a thread count or the reference
# build writes another report than ours on one thread.
#
#   bench/solver_peers.sh [--repeats N] [--threads N] [--part-cost N] [--reference BIN]
#                         [--only NAME,...]
#
#   --repeats N      rounds per input (5)
#   --threads N      the "all cores" count (default: nproc)
#   --part-cost N    the least multiply-adds of a part given to another thread in
#                    the runs on 2 and all threads (DRAVIK_MIN_PART_COST; default
#                    the program's own, which splits no step of up to 250 rows)
#   --reference BIN  also time another build of dravik-convert (an earlier
#                    commit's) on one thread, and compare its reports with ours
#                    byte for byte
#   --only NAMES     inputs to run: polls, p100, p150, p200, p250
#
# Builds dravik-convert in build-bench/ (as bench/compare.sh does) and writes
# the inputs there. The peers are looked for beside the repository
# (../shared/peers) or in DRAVIK_PEERS. The peer's commands run without the
# OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE variables, so that OpenBLAS picks its
# kernels for the processor itself; nothing else here changes the environment
# but the DRAVIK_* variables of our own runs.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

REPEATS=5
ALL_THREADS="$(nproc)"
REFERENCE=""
PART_COST=""
ONLY="polls,p100,p150,p200,p250"
while (($#)); do
  case "$1" in
    --repeats) REPEATS="$2"; shift 2 ;;
    --threads) ALL_THREADS="$2"; shift 2 ;;
    --part-cost) PART_COST="$2"; shift 2 ;;
    --reference) REFERENCE="$2"; shift 2 ;;
    --only) ONLY="$2"; shift 2 ;;
    *) sed -n '2,35p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done

PEERS="${DRAVIK_PEERS:-$(cd "$ROOT/.." && pwd)/shared/peers}"
if [ ! -f "$PEERS/peer_numpy.py" ]; then
  echo "The peers are not at $PEERS (set DRAVIK_PEERS)" >&2
  exit 2
fi
ensure_packages g++ cmake ninja-build libgtest-dev time python3-numpy

BUILD="$ROOT/build-bench"
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DDRAVIK_GUI=OFF >&2
fi
cmake --build "$BUILD" --target dravik-convert -j2 >&2
BIN="$BUILD/bin/dravik-convert"
DATA="$BUILD/solver-data"
mkdir -p "$DATA"
PY=/usr/bin/python3

# timed PREFIX COMMAND...: runs COMMAND under GNU time; sets ${PREFIX}_wall and
# ${PREFIX}_cpu (user + system seconds).
timed() {
  local prefix="$1"
  shift
  local log="$DATA/.time"
  if ! /usr/bin/time -f '%e %U %S' -o "$log" "$@" >"$DATA/.out" 2>"$DATA/.err"; then
    echo "failed: $*" >&2
    cat "$DATA/.err" >&2
    exit 1
  fi
  local wall user sys
  read -r wall user sys <"$log"
  printf -v "${prefix}_wall" '%s' "$wall"
  printf -v "${prefix}_cpu" '%s' "$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }

input_of() {
  local name="$1" file="$DATA/$1.txt"
  if [ ! -f "$file" ]; then
    case "$name" in
      polls) "$PY" "$PEERS/make_polls_like.py" "$file" ;;
      p*) "$PY" "$ROOT/bench/gen_categories.py" --categories "${name#p}" --cases 20000 \
        --counts random --output "$file" ;;
    esac
  fi
  echo "$file"
}

PROGRAMS=(ours1 ours2 oursN numpy openblas)
if [ -n "$REFERENCE" ]; then PROGRAMS+=(reference); fi
# run_program NAME INPUT: one timed run; sets last_wall and last_cpu.
run_program() {
  local input="$2" out="$DATA/out"
  rm -f "$out".*
  case "$1" in
    ours1) timed last env DRAVIK_THREADS=1 "$BIN" --quiet "$input" "$out.ours1.txt" ;;
    ours2) timed last env DRAVIK_THREADS=2 ${PART_COST:+DRAVIK_MIN_PART_COST=$PART_COST} "$BIN" \
      --quiet "$input" "$out.ours2.txt" ;;
    oursN) timed last env DRAVIK_THREADS="$ALL_THREADS" ${PART_COST:+DRAVIK_MIN_PART_COST=$PART_COST} \
      "$BIN" --quiet "$input" "$out.oursN.txt" ;;
    reference) timed last env DRAVIK_THREADS=1 "$REFERENCE" --quiet "$input" "$out.ref.txt" ;;
    numpy)
      timed last env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE "$PY" "$PEERS/peer_numpy.py" \
        "$input" "$out.csv"
      ;;
    openblas) timed last "$PEERS/with_openblas.sh" "$PY" "$PEERS/peer_numpy.py" "$input" "$out.csv" ;;
  esac
  case "$1" in
    ours*) cp "$out.$1.txt" "$DATA/last.$1.txt" ;;
    reference) cp "$out.ref.txt" "$DATA/last.reference.txt" ;;
  esac
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); ${ALL_THREADS} threads for all cores${PART_COST:+; parts of at least $PART_COST multiply-adds}"
printf '%-6s %-10s %9s %9s %10s %10s\n' input program "cpu s" "wall s" "cpu/ob" "wall/ob"
IFS=, read -r -a NAMES <<<"$ONLY"
for name in "${NAMES[@]}"; do
  input="$(input_of "$name")"
  declare -A CPU=() WALLS=() RCPU=() RWALL=()
  # The OpenBLAS peer fetches its library on the first run: one run before timing.
  run_program openblas "$input"
  for ((r = 0; r < REPEATS; ++r)); do
    declare -A round_cpu=() round_wall=()
    count=${#PROGRAMS[@]}
    for ((k = 0; k < count; ++k)); do
      program=${PROGRAMS[$(((k + r) % count))]}
      run_program "$program" "$input"
      round_cpu[$program]=$last_cpu
      round_wall[$program]=$last_wall
    done
    for program in "${PROGRAMS[@]}"; do
      CPU[$program]+="${round_cpu[$program]} "
      WALLS[$program]+="${round_wall[$program]} "
      RCPU[$program]+="$(ratio "${round_cpu[$program]}" "${round_cpu[openblas]}") "
      RWALL[$program]+="$(ratio "${round_wall[$program]}" "${round_wall[openblas]}") "
    done
    # Every thread count, and the reference build, writes the same report.
    for other in ours2 oursN reference; do
      if [ -f "$DATA/last.$other.txt" ] &&
        ! cmp -s "$DATA/last.ours1.txt" "$DATA/last.$other.txt"; then
        echo "$name: the report of $other differs from ours on one thread" >&2
        exit 1
      fi
    done
  done
  for program in "${PROGRAMS[@]}"; do
    printf '%-6s %-10s %9s %9s %10s %10s\n' "$name" "$program" \
      "$(tr ' ' '\n' <<<"${CPU[$program]}" | grep . | median)" \
      "$(tr ' ' '\n' <<<"${WALLS[$program]}" | grep . | median)" \
      "$(tr ' ' '\n' <<<"${RCPU[$program]}" | grep . | median)" \
      "$(tr ' ' '\n' <<<"${RWALL[$program]}" | grep . | median)"
  done
  rm -f "$DATA"/last.*.txt
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "ours1/ours2/oursN: dravik-convert on 1, 2 and ${ALL_THREADS} threads; numpy: the peer on Debian's"
echo "numpy; openblas: the peer on OpenBLAS with one thread; cpu/ob and wall/ob: medians of the"
echo "ratios to the OpenBLAS peer in the same round. Reports compared byte for byte."
