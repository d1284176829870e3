#!/usr/bin/env bash
# Cold-build cost of the dev preset: builds it in a fresh folder with ccache disabled and prints the
# CPU seconds (user + sys) of the build step and the ten costliest translation units.
#   scripts/build-cost.sh [JOBS]        (default 4; CPU seconds barely depend on it)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-4}
dir=build/cost
rm -rf "$dir"
export CCACHE_DISABLE=1
cmake --preset dev -B "$dir" >/dev/null
# Bash's `time` counts every finished descendant (ninja, the compilers, the linkers).
TIMEFORMAT='%3U %3S'
{ time cmake --build "$dir" -j "$jobs" >"$dir/build.log" 2>&1 || { tail -40 "$dir/build.log" >&2; exit 1; }; } 2>"$dir/cpu.txt"
cpu=$(awk '{ print $1 + $2 }' "$dir/cpu.txt")
steps=$(grep -vc '^#' "$dir/.ninja_log")
lines=$(find src tests -name '*.cpp' -o -name '*.h' | xargs cat | wc -l)
units=$(grep -v '^#' "$dir/.ninja_log" | awk '$4 ~ /\.o$/' | wc -l)
printf 'cold dev build: %.0f CPU s (user+sys), %d steps, %d objects, %d lines of src+tests\n' \
  "$cpu" "$steps" "$units" "$lines"
printf '  %.1f CPU ms per line\n' "$(echo "$cpu * 1000 / $lines" | bc -l)"
echo "ten costliest translation units (wall seconds from the ninja log):"
grep -v '^#' "$dir/.ninja_log" | awk '$4 ~ /\.o$/ { printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' \
  | sort -rn | head -10
