#!/usr/bin/env bash
# Times whole runs of the fate model on a scratch copy of an example folder,
# by default ditch_33y (a ditch of ten segments over a sediment of twenty
# layers, Freundlich sorption, 33 years in hourly steps). For every run it
# prints the wall and processor time, the calculation steps per hour and the
# sediment iterations per column solved. Runs are made in-process by the
# build's bench program whole_run (the fate model's own libraries), or, when
# the build has no benchmarks, by dreska_focus_311 (times only).
# Measure on one core of a quiet machine: taskset -c 3 bench/time_whole_run.sh
# A run folder may stand in place of an example: the folder of a pond of the
# model chain's deployment, as `scripts/run chain` leaves it (for scenario 373
# build/examples/chain/DRESKA/373: 33 years hourly, one segment), is timed
# on a copy of its input and weather files.
# Usage: bench/time_whole_run.sh [build folder, default build] [runs, default 1]
#                                [example or run folder, default ditch_33y]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
runs="${2:-1}"
example="${3:-ditch_33y}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
if [[ -d "$example" ]]; then
  src="$(cd "$example" && pwd)"
  drq=("$src"/*.drq)
  if [[ ${#drq[@]} -ne 1 || ! -f "${drq[0]}" ]]; then
    echo "No single input file (.drq) in $src" >&2
    exit 1
  fi
  example="$(basename "${drq[0]}" .drq)"
else
  src="$root/examples/$example"
fi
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
# The inputs only: the outputs of an earlier run in the folder (a run
# folder's .hyd and .tem among them) stay behind.
for f in "$src"/*; do
  case "$f" in
    *.out | *.sum | *.log | *.hyd | *.tem | *.err | *.ok | *.dreska | *.tmp) ;;
    *) [[ -f "$f" ]] && cp "$f" "$work/" ;;
  esac
done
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
