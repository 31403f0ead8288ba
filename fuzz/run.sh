#!/usr/bin/env bash
# Runs each fuzz target built in BUILD for SECONDS, one after another, on its corpus
# (BUILD/corpus/NAME, kept between runs) seeded from BUILD/seeds/NAME, and prints how many
# inputs each ran and what it found. A finding is written to BUILD/findings/NAME/ and makes the
# script fail, and so does one left there by an earlier run: BUILD/findings must be empty (delete
# a finding once its fault is mended and its input is kept as a test). Each target's output goes
# to BUILD/fuzz-logs/NAME.log. Usage: fuzz/run.sh BUILD SECONDS [TARGET...]; without targets,
# every fuzz_* executable in BUILD.
set -uo pipefail
build="$1"
seconds="$2"
shift 2
if [ "$#" -eq 0 ]; then
    mapfile -t found < <(find "$build" -maxdepth 1 -type f -executable -name 'fuzz_*' -printf '%f\n' | sort)
    set -- "${found[@]}"
fi
if [ "$#" -eq 0 ]; then
    echo "no fuzz targets in $build" >&2
    exit 1
fi
# Leaks are reported too; a report of any kind stops the target and counts as a finding.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export QT_QPA_PLATFORM=offscreen
failed=0
summary=""
for target in "$@"; do
    name="${target#fuzz_}"
    corpus="$build/corpus/$name"
    findings="$build/findings/$name"
    mkdir -p "$corpus" "$findings" "$build/fuzz-logs"
    log="$build/fuzz-logs/$name.log"
    # A unit slower than the timeout is a finding; one merely slow on a busy machine is not
    # (libFuzzer would otherwise save every unit over 10 s as a slow-unit finding).
    "$build/$target" -max_total_time="$seconds" -timeout=20 -report_slow_units=20 \
        -rss_limit_mb=2560 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$build/seeds/$name" \
        > "$log" 2>&1
    status=$?
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)"
    found="$(find "$findings" -type f | wc -l)"
    summary+="$(printf '%-22s %12s executions  %3s findings  (exit %s)' "$target" "${runs:-?}" "$found" "$status")"$'\n'
    if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
        failed=1
        grep -m5 -E 'ERROR: |runtime error|SUMMARY' "$log" | sed 's/^/    /'
    fi
done
printf '%s' "$summary"
# Everything in the findings folder, this run's and earlier ones', with the first lines of the
# report that made it.
left="$(find "$build/findings" -type f 2>/dev/null | sort)"
if [ -n "$left" ]; then
    failed=1
    echo "findings in $build/findings (it must be empty):"
    while IFS= read -r f; do
        echo "  $f ($(stat -c %s "$f") bytes)"
    done <<< "$left"
fi
exit "$failed"
