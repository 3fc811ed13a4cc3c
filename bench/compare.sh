#!/usr/bin/env bash
# Times dravik-convert beside the two peer implementations of the same
# conversion (../shared/peers: numpy; pandas + scikit-learn) on the peers'
# generated inputs of 100,000 and 1,000,000 cases, and beside the floor of this
# machine: reading the input (cat) and writing a file as large as our report
# (dd). Ours is timed twice: the report alone, and the report with the results
# table saved as CSV (--csv). Prints one table of wall times, peak memory and
# ratios, the goals, the stage profile of our 1,000,000-case run with the CSV,
# and whether our results agree with the numpy peer's (up to the sign of a
# component).
#
#   bench/compare.sh [--repeats N] [--peer-repeats N] [--with-10m] [--no-peers]
#                    [--reference BIN [--reference-only]]
#
#   --repeats N       runs of ours and of the floor per input; the median counts (3)
#   --peer-repeats N  runs of each peer per input (1; they take a minute at 1M)
#   --with-10m        also 10,000,000 cases (ours and the floor: 420 MB in, 4.2 GB out)
#   --no-peers        leave the peers out
#   --reference BIN   also run another build of dravik-convert (an earlier
#                     commit's) on the 1,000,000-case input, in pairs with ours
#                     (which goes first alternates), print the medians of wall,
#                     user and system time and peak memory of both and of the
#                     ratios pair by pair, and compare the two reports byte for
#                     byte
#   --reference-only  with --reference: that comparison alone
#
# Works from a fresh clone: installs the missing Debian packages (the build's,
# and python3-numpy, python3-pandas, python3-sklearn and time for the peers),
# builds dravik-convert in build-bench/, and generates the inputs there with
# ../shared/peers/make_big.py. Every report is written to a new file, as dd
# writes its file, and the page cache is synced before each timed run.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

REPEATS=3
PEER_REPEATS=1
WITH_10M=0
PEERS_ON=1
REFERENCE=""
REFERENCE_ONLY=0
while (($#)); do
  case "$1" in
    --repeats) REPEATS="$2"; shift 2 ;;
    --peer-repeats) PEER_REPEATS="$2"; shift 2 ;;
    --with-10m) WITH_10M=1; shift ;;
    --no-peers) PEERS_ON=0; shift ;;
    --reference) REFERENCE="$2"; shift 2 ;;
    --reference-only) REFERENCE_ONLY=1; PEERS_ON=0; shift ;;
    *) sed -n '2,31p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done

if ((REFERENCE_ONLY)) && [ -z "$REFERENCE" ]; then
  echo "--reference-only needs --reference BIN" >&2
  exit 2
fi

# The peers beside the repository, or where DRAVIK_PEERS names them (a
# worktree of the repository stands one level further down).
PEERS="${DRAVIK_PEERS:-$(cd "$ROOT/.." && pwd)/shared/peers}"
if [ ! -f "$PEERS/make_big.py" ]; then
  echo "The peers are not at $PEERS (expected beside the repository, in ../shared/peers)" >&2
  exit 2
fi

# numpy for make_big.py; pandas and scikit-learn only for the peers.
ensure_packages g++ cmake ninja-build libgtest-dev time python3-numpy
if ((PEERS_ON)); then ensure_packages python3-pandas python3-sklearn; fi

BUILD="$ROOT/build-bench"
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DDRAVIK_GUI=OFF >&2
fi
cmake --build "$BUILD" --target dravik-convert -j2 >&2
BIN="$BUILD/bin/dravik-convert"
DATA="$BUILD/bench-data"
mkdir -p "$DATA"
PY=/usr/bin/python3

# timed OUT_VAR_PREFIX COMMAND...: runs COMMAND under GNU time; sets
# ${prefix}_wall, ${prefix}_user and ${prefix}_sys (seconds) and ${prefix}_kb
# (peak resident kilobytes).
timed() {
  local prefix="$1"
  shift
  local log="$DATA/.time"
  if ! /usr/bin/time -f '%e %U %S %M' -o "$log" "$@" >"$DATA/.out" 2>"$DATA/.err"; then
    echo "failed: $*" >&2
    cat "$DATA/.err" >&2
    exit 1
  fi
  read -r "${prefix}_wall" "${prefix}_user" "${prefix}_sys" "${prefix}_kb" <"$log"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

ROWS=()      # "cases|program|wall|MiB"
declare -A WALL MIB REPORT_BYTES TABLE_BYTES

measure_size() {
  local n="$1"
  local input="$DATA/cases_$n.txt"
  if [ ! -f "$input" ]; then
    echo "Generating $n cases with make_big.py ..." >&2
    "$PY" "$PEERS/make_big.py" "$n" "$input"
  fi
  local report="$DATA/cases_$n.report.txt"
  local walls=() kbs=() r
  echo "Timing dravik-convert on $n cases ($REPEATS runs) ..." >&2
  for ((r = 0; r < REPEATS; ++r)); do
    rm -f "$report"
    sync
    timed ours "$BIN" --quiet "$input" "$report"
    walls+=("$ours_wall")
    kbs+=("$ours_kb")
  done
  local bytes
  bytes=$(stat -c %s "$report")
  REPORT_BYTES[$n]=$bytes
  WALL[$n,ours]=$(printf '%s\n' "${walls[@]}" | median)
  MIB[$n,ours]=$(printf '%s\n' "${kbs[@]}" | median | awk '{ printf "%.0f", $1 / 1024 }')

  # The same run that also saves the results table as CSV.
  local table="$DATA/cases_$n.csv"
  echo "Timing dravik-convert --csv on $n cases ($REPEATS runs) ..." >&2
  walls=()
  kbs=()
  for ((r = 0; r < REPEATS; ++r)); do
    rm -f "$report" "$table"
    sync
    timed ours_csv "$BIN" --quiet --csv "$table" "$input" "$report"
    walls+=("$ours_csv_wall")
    kbs+=("$ours_csv_kb")
  done
  TABLE_BYTES[$n]=$(stat -c %s "$table")
  rm -f "$table"
  WALL[$n,ours_csv]=$(printf '%s\n' "${walls[@]}" | median)
  MIB[$n,ours_csv]=$(printf '%s\n' "${kbs[@]}" | median | awk '{ printf "%.0f", $1 / 1024 }')

  echo "Timing the floor on $n cases: cat of the input, dd of $bytes bytes ..." >&2
  walls=()
  kbs=()
  local floor="$DATA/floor.out"
  for ((r = 0; r < REPEATS; ++r)); do
    rm -f "$floor"
    sync
    timed floor sh -c "cat '$input' >/dev/null && dd if=/dev/zero of='$floor' bs=1M count=$bytes iflag=count_bytes status=none"
    walls+=("$floor_wall")
    kbs+=("$floor_kb")
  done
  rm -f "$floor"
  WALL[$n,floor]=$(printf '%s\n' "${walls[@]}" | median)
  MIB[$n,floor]=$(printf '%s\n' "${kbs[@]}" | median | awk '{ printf "%.0f", $1 / 1024 }')

  if ((PEERS_ON)) && [ "$n" -le 1000000 ]; then
    local peer
    for peer in peer_numpy peer_sklearn; do
      echo "Timing $peer on $n cases ($PEER_REPEATS runs) ..." >&2
      walls=()
      kbs=()
      for ((r = 0; r < PEER_REPEATS; ++r)); do
        rm -f "$DATA/$peer.$n.csv"
        sync
        timed p "$PY" "$PEERS/$peer.py" "$input" "$DATA/$peer.$n.csv"
        walls+=("$p_wall")
        kbs+=("$p_kb")
      done
      WALL[$n,$peer]=$(printf '%s\n' "${walls[@]}" | median)
      MIB[$n,$peer]=$(printf '%s\n' "${kbs[@]}" | median | awk '{ printf "%.0f", $1 / 1024 }')
    done
  fi
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "-" }'; }

# The reference build beside ours at 1,000,000 cases: REPEATS pairs, the
# first of each pair alternating, so that neither build always runs on the
# page cache the other left. Medians of each figure and of the ratios
# ours / reference pair by pair, which hold when the machine's speed drifts.
compare_reference() {
  local M=1000000
  local input="$DATA/cases_$M.txt" mine="$DATA/cases_$M.report.txt"
  local theirs="$DATA/reference.report.txt"
  if [ ! -f "$input" ]; then
    echo "Generating $M cases with make_big.py ..." >&2
    "$PY" "$PEERS/make_big.py" "$M" "$input"
  fi
  echo
  echo "Against the reference build $REFERENCE at 1,000,000 cases ($REPEATS pairs, interleaved):"
  local -A fig=()
  local r f side order
  for ((r = 0; r < REPEATS; ++r)); do
    order=(ref mine)
    if ((r % 2)); then order=(mine ref); fi
    for side in "${order[@]}"; do
      if [ "$side" = ref ]; then
        rm -f "$theirs"
        sync
        timed ref "$REFERENCE" --quiet "$input" "$theirs"
      else
        rm -f "$mine"
        sync
        timed mine "$BIN" --quiet "$input" "$mine"
      fi
    done
    for f in wall user sys kb; do
      local rv="ref_$f" mv="mine_$f"
      fig[ref,$f]+="${!rv} "
      fig[mine,$f]+="${!mv} "
      fig[ratio,$f]+="$(ratio "${!mv}" "${!rv}") "
    done
  done
  med() { printf '%s\n' ${fig[$1,$2]} | median; }  # med ref|mine|ratio wall|user|sys|kb
  printf '  %-10s %12s %12s %14s\n' "median" "reference" "ours" "ours/ref"
  printf '  %-10s %12s %12s %14s\n' "wall s" "$(med ref wall)" "$(med mine wall)" "$(med ratio wall)"
  printf '  %-10s %12s %12s %14s\n' "user s" "$(med ref user)" "$(med mine user)" "$(med ratio user)"
  printf '  %-10s %12s %12s %14s\n' "system s" "$(med ref sys)" "$(med mine sys)" "$(med ratio sys)"
  printf '  %-10s %12s %12s %14s\n' "peak KiB" "$(med ref kb)" "$(med mine kb)" "$(med ratio kb)"
  if cmp -s "$theirs" "$mine"; then
    echo "  reports: byte-identical"
  else
    echo "  reports: DIFFERENT"
  fi
  rm -f "$theirs"
}

if ((REFERENCE_ONLY)); then
  compare_reference
  exit 0
fi

SIZES=(100000 1000000)
((WITH_10M)) && SIZES+=(10000000)
for n in "${SIZES[@]}"; do measure_size "$n"; done

echo
echo "dravik-convert against the peers, $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "(wall: median of $REPEATS runs for ours and the floor, $PEER_REPEATS for each peer; peak = maximum resident set)"
echo
printf '%-11s %-26s %9s %10s %12s %12s %10s\n' "cases" "program" "wall s" "peak MiB" "time/numpy" "mem/numpy" "x floor"
for n in "${SIZES[@]}"; do
  for prog in floor ours ours_csv peer_numpy peer_sklearn; do
    [ -n "${WALL[$n,$prog]:-}" ] || continue
    case "$prog" in
      floor) name="floor: cat + dd" ;;
      ours) name="dravik-convert" ;;
      ours_csv) name="dravik-convert --csv" ;;
      *) name="$prog" ;;
    esac
    tn="-"
    mn="-"
    if [ -n "${WALL[$n,peer_numpy]:-}" ]; then
      tn=$(ratio "${WALL[$n,$prog]}" "${WALL[$n,peer_numpy]}")
      mn=$(ratio "${MIB[$n,$prog]}" "${MIB[$n,peer_numpy]}")
    fi
    printf '%-11s %-26s %9.2f %10s %12s %12s %10s\n' "$n" "$name" "${WALL[$n,$prog]}" "${MIB[$n,$prog]}" "$tn" "$mn" "$(ratio "${WALL[$n,$prog]}" "${WALL[$n,floor]}")"
  done
done
echo
echo "report bytes: $(for n in "${SIZES[@]}"; do printf '%s cases %s  ' "$n" "${REPORT_BYTES[$n]}"; done)"
echo "CSV table bytes: $(for n in "${SIZES[@]}"; do printf '%s cases %s  ' "$n" "${TABLE_BYTES[$n]}"; done)"

verdict() { if awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; then echo "met"; else echo "MISSED"; fi; }
echo
echo "Goals at 1,000,000 cases:"
M=1000000
if [ -n "${WALL[$M,peer_numpy]:-}" ]; then
  t=$(ratio "${WALL[$M,ours]}" "${WALL[$M,peer_numpy]}")
  m=$(ratio "${MIB[$M,ours]}" "${MIB[$M,peer_numpy]}")
  echo "  time at most 1/10 of the numpy peer's:   $t   $(verdict "$t" 0.1)"
  echo "  memory at most 1/3 of the numpy peer's:  $m   $(verdict "$m" 0.3334)"
fi
f=$(ratio "${WALL[$M,ours]}" "${WALL[$M,floor]}")
echo "  time at most 4x the floor:               $f   $(verdict "$f" 4)"
if ((WITH_10M)); then
  T=10000000
  tt=$(ratio "${WALL[$T,ours]}" "${WALL[$M,ours]}")
  mm=$(ratio "${MIB[$T,ours]}" "${MIB[$M,ours]}")
  ff=$(ratio "${WALL[$T,floor]}" "${WALL[$M,floor]}")
  echo "Growth from 1,000,000 to 10,000,000 cases:"
  echo "  time x$tt (goal at most 11; the floor itself grows x$ff)   $(verdict "$tt" 11)"
  echo "  peak memory x$mm (goal: no faster than the data, 10)        $(verdict "$mm" 10)"
fi

echo
echo "Where the time goes at 1,000,000 cases (dravik-convert --profile --csv; the CSV stage should"
echo "cost no more than the results table):"
rm -f "$DATA/cases_$M.report.txt" "$DATA/cases_$M.csv"
sync
"$BIN" --quiet --profile --csv "$DATA/cases_$M.csv" "$DATA/cases_$M.txt" "$DATA/cases_$M.report.txt" 2>&1 | sed 's/^/  /'
rm -f "$DATA/cases_$M.csv"

if [ -n "$REFERENCE" ]; then compare_reference; fi

if ((PEERS_ON)) && [ -f "$DATA/peer_numpy.100000.csv" ]; then
  echo
  echo "Agreement of our results table with the numpy peer's at 100,000 cases (up to sign):"
  "$PY" "$ROOT/bench/results_csv.py" "$DATA/cases_100000.report.txt" "$DATA/ours.100000.csv"
  "$PY" "$PEERS/check_peers.py" compare "$DATA/ours.100000.csv" "$DATA/peer_numpy.100000.csv" |
    tail -1 | sed 's/^/  /'
fi
