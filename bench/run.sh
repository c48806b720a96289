#!/bin/sh
# The benchmarks, from one command: sh bench/run.sh [--quick] [--baseline REV] [FILE]
# bench/run.py says what it measures, how each target is paired and what it writes.
exec python3 -B "$(dirname "$0")/run.py" "$@"
