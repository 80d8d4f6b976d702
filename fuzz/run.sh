#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build: fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
# (targets: pack kalvo csv; all three when none is named). Each target first
# replays its seed corpus under fuzz/corpus/TARGET (the regression cases
# included), then fuzzes for SECONDS; the targets run side by side. New
# inputs go to a scratch corpus, not into the repository; a finding is kept
# as BUILD_DIR/findings/TARGET/crash-* (or leak-, timeout-, oom-) and fails
# the run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "$1" && pwd)"
seconds="$2"
shift 2
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(pack kalvo csv)

# FUZZ_SEED fixes libFuzzer's random seed (CI sets it, so that a run makes
# the same inputs in the same order); unset, every run draws a new one.
seed="${FUZZ_SEED:-0}"

# SIGFPE stays with the runtime's own handler; so does libFuzzer's.
export ASAN_OPTIONS=handle_sigfpe=0:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

pids=()
for t in "${targets[@]}"; do
    findings="$build/findings/$t"
    mkdir -p "$findings" "$scratch/$t"
    "$build/bin/fuzz_$t" -handle_fpe=0 -max_total_time="$seconds" -seed="$seed" -timeout=25 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$scratch/$t" "$root/fuzz/corpus/$t" \
        >"$build/findings/$t.log" 2>&1 &
    pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
    if wait "${pids[$i]}"; then
        echo "fuzz: ${targets[$i]}: no finding ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' \
            "$build/findings/${targets[$i]}.log" | grep -o '[0-9]*$') runs)"
    else
        status=1
        echo "fuzz: ${targets[$i]}: FINDING, see $build/findings/${targets[$i]}.log" >&2
        tail -n 40 "$build/findings/${targets[$i]}.log" >&2
    fi
done
exit "$status"
