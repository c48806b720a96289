#!/bin/sh
# Builds the fuzz preset and runs each libFuzzer target for SECONDS (default 60),
# one after the other. Each grows a scratch corpus in build/fuzz/corpus/ from the
# seeds in fuzz/corpus/, which it only reads. A crash, a sanitizer report, a leak or
# more than 10 s on one input stops the target, leaves that input in
# build/fuzz/artifacts/, prints the end of the target's log and fails the script.
#   fuzz/run.sh [SECONDS]
set -eu
cd "$(dirname "$0")/.."
time=${1:-60}

cmake --preset fuzz
cmake --build --preset fuzz

for t in reader sort; do
	mkdir -p build/fuzz/corpus/$t build/fuzz/artifacts
	log=build/fuzz/fuzz_$t.log
	echo "fuzz_$t: $time s, log in $log"
	if ! build/fuzz/fuzz/fuzz_$t -max_total_time="$time" -timeout=10 -print_final_stats=1 \
		-artifact_prefix=build/fuzz/artifacts/$t- build/fuzz/corpus/$t fuzz/corpus/$t >"$log" 2>&1; then
		tail -n 60 "$log"
		echo "fuzz_$t: FAILED"
		exit 1
	fi
	grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$log"
done
