#!/usr/bin/env bash
# Counts the instructions of the 1,000,000-case run (make_big.py's input) of
# this checkout's dravik-convert and of another commit's build, with
# valgrind's callgrind, and compares the two reports byte for byte: a change
# that must not make the run do more work is held against the commit before it.
#
#   bench/instructions.sh [--cases N] COMMIT
#
# The other commit is checked out in a temporary worktree and built there as
# scripts/run builds the command (build-run/, RelWithDebInfo); this checkout's
# build is build-bench/. Needs valgrind (installed when missing) and the peers'
# generator in ../shared/peers. Each count is of one run: callgrind's count
# of a run is the same from run to run, unlike its time.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

CASES=1000000
while (($#)); do
  case "$1" in
    --cases) CASES="$2"; shift 2 ;;
    -*) sed -n '2,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 1 ]; then
  sed -n '2,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
REFERENCE_COMMIT="$1"
PEERS="$(cd "$ROOT/.." && pwd)/shared/peers"
ensure_packages "${PROGRAM_PACKAGES[@]}" valgrind python3-numpy

WORK="$ROOT/build-bench/instructions"
mkdir -p "$WORK"
OURS="$ROOT/build-bench"
if [ ! -f "$OURS/build.ninja" ]; then
  cmake -S "$ROOT" -B "$OURS" -G Ninja -DDRAVIK_TESTS=OFF -DDRAVIK_GUI=OFF >&2
fi
cmake --build "$OURS" --target dravik-convert >&2

TREE="$(mktemp -d)"
trap 'git -C "$ROOT" worktree remove --force "$TREE" >/dev/null 2>&1 || true' EXIT
git -C "$ROOT" worktree add --detach "$TREE" "$REFERENCE_COMMIT" >&2
cmake -S "$TREE" -B "$TREE/build-run" -G Ninja -DDRAVIK_TESTS=OFF -DDRAVIK_GUI=OFF >&2
cmake --build "$TREE/build-run" --target dravik-convert >&2

INPUT="$WORK/big_$CASES.txt"
[ -f "$INPUT" ] || /usr/bin/python3 "$PEERS/make_big.py" "$CASES" "$INPUT"

count() {  # count NAME PROGRAM: the instructions of one run, its report in WORK/NAME.txt
  valgrind --tool=callgrind --callgrind-out-file="$WORK/$1.callgrind" "$2" -q "$INPUT" \
    "$WORK/$1.txt" >"$WORK/$1.log" 2>&1
  sed -n 's/^summary: //p' "$WORK/$1.callgrind"
}
ours=$(count ours "$OURS/bin/dravik-convert")
theirs=$(count reference "$TREE/build-run/bin/dravik-convert")
printf 'instructions, %s cases: this checkout %s, %s %s, ratio %s\n' "$CASES" "$ours" \
  "$REFERENCE_COMMIT" "$theirs" "$(python3 -c "print(f'{$ours / $theirs:.4f}')")"
if cmp -s "$WORK/ours.txt" "$WORK/reference.txt"; then
  echo "reports: byte-identical"
else
  echo "reports: DIFFER"
  exit 1
fi
