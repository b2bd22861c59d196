#!/usr/bin/env bash
# Times the fate model's console: whole runs of an example (default
# ditch_20y) with the console on a terminal (a pty made by script(1), whose
# reading side throws the screen away: the kernel's share of the cost, not a
# terminal emulator's drawing) against the console into a file (plain
# lines), run by run in pairs. For every run it prints the wall, user and
# system time of each and the ratio of the two wall times. Given a second
# program (an earlier build of dreska_focus_311), each run times that one
# on the terminal too, right after this build's, for paired figures. Then,
# when strace is installed, one run of each program on the terminal counts
# the writes of its console and their bytes (not timed).
# Measure on a quiet machine; the programs run one at a time:
#   taskset -c 3 bench/time_console.sh build 10
#   bench/time_console.sh build 10 ditch_20y /path/to/earlier/dreska_focus_311
# Usage: bench/time_console.sh [build folder, default build] [runs, default 5]
#                              [example, default ditch_20y] [second program]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
runs="${2:-5}"
example="${3:-ditch_20y}"
other="${4:-}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
program="$build/dreska_focus_311"
src="$root/examples/$example"
if [[ ! -x "$program" ]]; then
  echo "No program $program: build first (scripts/build)" >&2
  exit 1
fi
if [[ -n "$other" && ! -x "$other" ]]; then
  echo "No program $other" >&2
  exit 1
fi
if [[ ! -f "$src/$example.drq" ]]; then
  echo "No example $src/$example.drq" >&2
  exit 1
fi
if ! command -v script >/dev/null; then
  echo "No script(1) (util-linux) to make the terminal" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/run"
for f in "$src"/*; do
  case "$f" in
    *.out | *.sum | *.log | *.hyd | *.tem | *.err | *.ok | *.tmp) ;;
    *) [[ -f "$f" ]] && cp "$f" "$work/run/" ;;
  esac
done
if [[ -x "$work/run/make_weather.sh" ]] && ! ls "$work/run"/*.met >/dev/null 2>&1; then
  (cd "$work/run" && ./make_weather.sh >/dev/null)
fi
cd "$work/run"

# One run of `prog`, its console on a terminal ("pty") or into a file
# ("file"); prints "wall user system" in seconds.
timed() {
  local prog="$1" where="$2"
  rm -f dreska.ok "$work/time.txt"
  if [[ "$where" == pty ]]; then
    script -q -e -c "TIMEFORMAT='%R %U %S'; { time '$prog' '$example.drq' </dev/null; } 2>'$work/time.txt'" \
      /dev/null </dev/null >/dev/null
  else
    TIMEFORMAT='%R %U %S'
    { time "$prog" "$example.drq" </dev/null >"$work/console.txt"; } 2>"$work/time.txt"
  fi
  if [[ ! -f dreska.ok ]]; then
    echo "The run of $prog ($where) ended without its success marker dreska.ok" >&2
    cat "$example.err" >&2 2>/dev/null || true
    exit 1
  fi
  tail -n 1 "$work/time.txt"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }

echo "$example on $(hostname), $(uptime | sed 's/.*load/load/')"
echo "program: $program${other:+; second program: $other}"
for ((k = 1; k <= runs; ++k)); do
  read -r pw pu ps <<<"$(timed "$program" pty)"
  if [[ -n "$other" ]]; then
    read -r ow ou os <<<"$(timed "$other" pty)"
  fi
  read -r fw fu fs <<<"$(timed "$program" file)"
  line="run $k: terminal wall $pw s (user $pu, system $ps); file wall $fw s (user $fu, system $fs); terminal/file $(ratio "$pw" "$fw")"
  if [[ -n "$other" ]]; then
    line+="; second program on the terminal wall $ow s (user $ou, system $os), this/second $(ratio "$pw" "$ow")"
  fi
  echo "$line"
done

# The writes of the console on the terminal: a pipe or terminal is written
# through a description of its own, so they are counted by the file they go
# to (strace -y), not by descriptor 1.
if command -v strace >/dev/null; then
  for prog in "$program" ${other:+"$other"}; do
    rm -f dreska.ok "$work/strace.txt"
    script -q -e -c "strace -f -y -e trace=write,writev -o '$work/strace.txt' '$prog' '$example.drq' </dev/null" \
      /dev/null </dev/null >/dev/null
    awk '/^[0-9]+ +write(v)?\([0-9]+<\/dev\/pts\// { n++; if (match($0, /= [0-9]+$/)) b += substr($0, RSTART + 2) }
         END { printf "writes of the console on the terminal: %d, bytes %d\n", n, b }' "$work/strace.txt" |
      sed "s|^|$prog: |"
  done
fi
