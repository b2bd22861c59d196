#!/usr/bin/env bash
# Times the model chain of the example project ("Example: potatoes",
# scenarios 191, 373 and 217) as `scripts/run chain` deploys it: a fresh
# deployment of the chain's data and databases in a scratch folder, run by
# chain_run. Prints the chain's wall time, each program's wall time per
# scenario (the programs are started through small timing wrappers), and the
# wall time of scenario 373 alone (the same chain with a crop whose list holds
# only that scenario). Uses the programs of a build: make them first with
#   cmake --build build --target chain_run przm_standin PRZM_vado dreska_focus_311 DRESKA_vado wb_databases
# Usage: bench/time_chain.sh [build folder, default build]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
programs=(przm_standin PRZM_vado dreska_focus_311 DRESKA_vado)
for p in chain_run wb_db_seed "${programs[@]}"; do
  if [[ ! -x "$build/$p" ]]; then
    echo "No program $build/$p: build first (see the head of this script)" >&2
    exit 1
  fi
done
for db in main ai; do
  if [[ ! -f "$build/data/db/$db.db" ]]; then
    echo "No database $build/data/db/$db.db: build the target wb_databases first" >&2
    exit 1
  fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
times="$work/times.txt"

# chain_run takes the model programs from its own folder: a copy of it beside
# wrappers that time the real programs.
mkdir -p "$work/bin"
cp "$build/chain_run" "$work/bin/"
for p in "${programs[@]}"; do
  cat >"$work/bin/$p" <<EOF
#!/usr/bin/env bash
start=\$(date +%s%N)
status=0
"$build/$p" "\$@" || status=\$?
end=\$(date +%s%N)
echo "$p \$PWD \$(( (end - start) / 1000000 ))" >>"$times"
exit \$status
EOF
  chmod +x "$work/bin/$p"
done

# The example project's deployment, as scripts/run chain makes it; `main` is
# the main database to use.
deploy() {
  local folder="$1" main="$2"
  mkdir -p "$folder"
  cp -r "$root/data/PRZM" "$root/data/DRESKA" "$folder/"
  chmod 600 "$folder/PRZM/Meteo/weather.key"
  cp "$main" "$folder/main.db"
  cp "$build/data/db/ai.db" "$folder/ai.db"
}

# Runs the chain in a deployment; prints its wall time in seconds.
chain_wall() {
  local folder="$1" start end
  start=$(date +%s%N)
  if ! "$work/bin/chain_run" "$folder" "$folder/main.db" "$folder/ai.db" 1 </dev/null >"$work/out.txt" 2>&1; then
    echo "The chain did not end normally:" >&2
    cat "$work/out.txt" >&2
    exit 1
  fi
  end=$(date +%s%N)
  awk -v ms=$(( (end - start) / 1000000 )) 'BEGIN { printf "%.2f", ms / 1000 }'
}

echo "Model chain of the example project on $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')),"
echo "$(uptime | sed 's/.*load/load/')"

deploy "$work/chain" "$build/data/db/main.db"
wall=$(chain_wall "$work/chain")
echo "chain (scenarios 191, 373, 217): wall time $wall s"
echo "each program's wall time (s):"
awk '{
  n = split($2, part, "/");
  scenario = "?";
  for (i = 1; i < n; ++i) if (part[i] == "PRZM" || part[i] == "DRESKA") scenario = part[i + 1];
  printf "  scenario %-4s %-17s %6.2f\n", scenario, $1, $3 / 1000
}' "$times" | sort -s -k2,2n

# The same chain with scenario 373 alone in the crop's list.
cat >"$work/one_scenario.sql" <<'EOF'
UPDATE crops SET sw_scenario_scope = '373' WHERE name = 'Potatoes';
EOF
seeds=()
for s in main_schema.sql main_variables.sql main_items.sql; do seeds+=("$root/data/db/$s"); done
"$build/wb_db_seed" "$work/one.db" "${seeds[@]}" "$work/one_scenario.sql" >/dev/null
: >"$times"
deploy "$work/alone" "$work/one.db"
# Without the other scenarios chain_run reports them missing: only the time counts.
start=$(date +%s%N)
"$work/bin/chain_run" "$work/alone" "$work/alone/main.db" "$work/alone/ai.db" 1 </dev/null >/dev/null 2>&1 || true
end=$(date +%s%N)
if [[ ! -f "$work/alone/DRESKA/373/dreska_vado.ok" ]]; then
  echo "Scenario 373 alone did not end normally" >&2
  exit 1
fi
awk -v ms=$(( (end - start) / 1000000 )) 'BEGIN { printf "scenario 373 alone: wall time %.2f s\n", ms / 1000 }'
