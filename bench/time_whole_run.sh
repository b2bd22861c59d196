#!/usr/bin/env bash
# Times whole runs of the fate model on a scratch copy of an example folder,
# by default ditch_33y (a ditch of ten segments over a sediment of twenty
# layers, Freundlich sorption, 33 years in hourly steps). For every run it
# prints the wall and processor time, the calculation steps per hour and the
# sediment iterations per column solved. Runs are made in-process by the
# build's bench program whole_run (the fate model's own libraries), or, when
# the build has no benchmarks, by dreska_focus_311 (times only).
# Measure on one core of a quiet machine: taskset -c 3 bench/time_whole_run.sh
# Usage: bench/time_whole_run.sh [build folder, default build] [runs, default 1]
#                                [example, default ditch_33y]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
runs="${2:-1}"
example="${3:-ditch_33y}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
src="$root/examples/$example"
if [[ ! -f "$src/$example.drq" ]]; then
  echo "No example $src/$example.drq" >&2
  exit 1
fi
tool="$build/bench/whole_run"
program="$build/dreska_focus_311"
if [[ ! -x "$tool" && ! -x "$program" ]]; then
  echo "No program $tool or $program: build first (scripts/build)" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$src"/* "$work/"
# An example whose weather file is written by a script of its own.
if [[ -x "$work/make_weather.sh" ]] && ! ls "$work"/*.met >/dev/null 2>&1; then
  "$work/make_weather.sh" >/dev/null
fi

cd "$work"
echo "$example on $(hostname), $(uptime | sed 's/.*load/load/')"
for ((k = 1; k <= runs; ++k)); do
  rm -f dreska.ok
  if [[ -x "$tool" ]]; then
    line=$("$tool" "$example" </dev/null 2>"$work/stderr.txt") || {
      echo "The run failed:" >&2
      cat "$work/stderr.txt" "$work/$example.err" >&2 2>/dev/null || true
      exit 1
    }
    echo "$example run $k: $line"
  else
    TIMEFORMAT='%R %U'
    times=$( { time "$program" "$example" >/dev/null 2>&1 </dev/null; } 2>&1 ) || {
      echo "The run failed; its error file:" >&2
      cat "$work/$example.err" >&2 2>/dev/null || true
      exit 1
    }
    read -r wall cpu <<<"$times"
    echo "$example run $k: wall time $wall s, processor time $cpu s"
  fi
  if [[ ! -f dreska.ok ]]; then
    echo "The run ended without its success marker dreska.ok" >&2
    exit 1
  fi
done
