#!/usr/bin/env bash
# Times a whole run of the fate model: the example ditch_20y (a ditch of ten
# segments over a sediment of twenty layers, twenty years in hourly steps)
# in a scratch copy of its folder. Prints the wall time in seconds.
# Usage: bench/time_whole_run.sh [build folder, default build] [runs, default 1]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
runs="${2:-1}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
program="$build/dreska_focus_311"
if [[ ! -x "$program" ]]; then
  echo "No program $program: build first (scripts/build)" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$root/examples/ditch_20y/ditch_20y.drq" "$work/"
if [[ -f "$root/examples/ditch_20y/Ditch20y.met" ]]; then
  cp "$root/examples/ditch_20y/Ditch20y.met" "$work/"
else
  "$root/examples/ditch_20y/make_weather.sh" "$work/Ditch20y.met"
fi

cd "$work"
for ((k = 1; k <= runs; ++k)); do
  start=$(date +%s.%N)
  "$program" ditch_20y >/dev/null 2>&1 </dev/null || {
    echo "The run failed; its error file:" >&2
    cat "$work"/ditch_20y.err >&2 2>/dev/null || true
    exit 1
  }
  end=$(date +%s.%N)
  if [[ ! -f dreska.ok ]]; then
    echo "The run ended without its success marker dreska.ok" >&2
    exit 1
  fi
  awk -v s="$start" -v e="$end" -v k="$k" \
    'BEGIN { printf "ditch_20y run %d: wall time %.1f s\n", k, e - s }'
  rm -f dreska.ok
done
