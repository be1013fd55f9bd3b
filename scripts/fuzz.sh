#!/usr/bin/env bash
# Runs the libFuzzer targets of the fuzz build (cmake --preset fuzz) side by
# side, each for a bounded time, starting from the committed seed corpus.
#   scripts/fuzz.sh [SECONDS [TARGET...]]     default: 45 s, every target
# New inputs go to build-fuzz/corpus/<target>/ (kept between runs, so that
# local runs build on each other; the committed corpus is only read), logs to
# build-fuzz/fuzz-<target>.log, and an input that finds a fault to
# build-fuzz/artifacts/<target>-crash-*. The seed of the fuzzer's choices is
# fixed (FUZZ_SEED, default 1), so a run is repeatable up to the time limit.
# Exits non-zero when any target found a fault. See docs/fuzzing.md.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-45}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(module flight_script palette command_line)
seed=${FUZZ_SEED:-1}

# Longest input per target: a module program of a few hundred operations;
# a command line of a few dozen arguments; scripts and palettes with lines
# past the 4096-byte limit.
max_len() {
    case "$1" in
        module) echo 1024 ;;
        command_line) echo 512 ;;
        *) echo 8192 ;;
    esac
}

mkdir -p build-fuzz/artifacts
pids=()
for t in "${targets[@]}"; do
    binary=build-fuzz/bin/fuzz_$t
    if [ ! -x "$binary" ]; then
        echo "fuzz: no $binary; build it with: cmake --preset fuzz && cmake --build --preset fuzz" >&2
        exit 2
    fi
    mkdir -p "build-fuzz/corpus/$t"
    "$binary" -max_total_time="$seconds" -seed="$seed" -timeout=20 -rss_limit_mb=2048 \
        -max_len="$(max_len "$t")" -print_final_stats=1 \
        -artifact_prefix="build-fuzz/artifacts/$t-" \
        "build-fuzz/corpus/$t" "tests/fuzz/corpus/$t" </dev/null >"build-fuzz/fuzz-$t.log" 2>&1 &
    pids+=($!)
done

passed=0
failed=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    log=build-fuzz/fuzz-$t.log
    if wait "${pids[$i]}"; then
        passed=$((passed + 1))
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
        echo "fuzz: $t: no fault in ${runs:-?} inputs (${speed:-?} a second, ${seconds} s)"
    else
        failed=$((failed + 1))
        echo "fuzz: $t FOUND A FAULT; the end of $log:" >&2
        tail -n 40 "$log" >&2
        echo "fuzz: replay it with: build-fuzz/bin/fuzz_$t build-fuzz/artifacts/$t-<file>" >&2
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
