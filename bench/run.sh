#!/bin/sh
# The benchmarks, from one command: sh bench/run.sh
#
# Builds the bench preset (optimised, in build/bench), then in the scratch folder
# build/bench/run measures, side by side in this one run:
#   - quicksort, and each of its kernels, against std::sort and against the plain
#     loop on 131071 values in six arrangements (Google Benchmark), with the
#     benchmark built in two link orders and run three times each, in turn: each
#     figure is the worse order's median; and the comparisons per ns on the
#     adversarial arrangements against a bare scan over the same slots;
#   - orderdisk on 131071 values from numgen against LC_ALL=C sort -n, and numgen
#     with 10000000 against shuf -r (hyperfine, median of the runs);
#   - a scaling table: orderdisk from 1000 to 131071 values and numgen from 10^5
#     to 10^8 values, with wall time and peak memory (bench/peak.cpp).
# It prints Markdown tables and one line for each target, and exits with status 1
# if a target was missed. numgen's 10^8 values take about 1 GB of disk for a few
# seconds; the scratch folder is emptied at the end.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
bin=$root/build/bench/bin
sortbench="$root/build/bench/bench/sort_bench $root/build/bench/bench/sort_bench_swapped"
peak=$root/build/bench/bench/peak

run=$root/build/bench/run
rm -rf "$run"
mkdir -p "$run/disk" "$run/gen"
trap 'rm -rf "$run"' EXIT

missed=0
# target NAME VALUE LIMIT: one line saying whether VALUE <= LIMIT.
target() {
	if awk -v v="$2" -v l="$3" 'BEGIN { exit !(v <= l) }'; then
		echo "- met: $1: $2 (at most $3)"
	else
		echo "- MISSED: $1: $2 (at most $3)"
		missed=1
	fi
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

model=$(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -n 1)
echo "# Benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo
echo "Machine: ${model:-unknown CPU}, $(nproc) logical CPUs; $(uname -sr)."
echo

# --- quicksort against std::sort and the plain loop -----------------------------
# The two link orders in turn, three runs of each; micro.K.R.csv is order K, run R.
for r in 1 2 3; do
	k=1
	for b in $sortbench; do
		"$b" --benchmark_format=csv 2>/dev/null >"$run/micro.$k.$r.csv"
		k=$((k + 1))
	done
done
# name,iterations,real_time,...,"comparisons" with name sorter/arrangement, times in
# ms. order K NAME [COLUMN]: the median of the three runs of order K; micro NAME
# [COLUMN]: the worse of the two orders.
order() {
	for r in 1 2 3; do
		awk -F, -v n="\"$2\"" -v c="${3:-3}" '$1 == n { print $c }' "$run/micro.$1.$r.csv"
	done | sort -g | sed -n 2p
}
micro() { printf '%s\n%s\n' "$(order 1 "$1" "${2:-3}")" "$(order 2 "$1" "${2:-3}")" | sort -g | tail -n 1; }
fmt() { awk -v v="$1" 'BEGIN { printf "%.2f", v }'; }

echo "## quicksort on 131071 values (ms per sort)"
echo
echo "| arrangement | quicksort | SSE2 kernel | AVX2 kernel | std::sort | plain loop | quicksort / std::sort | quicksort / plain loop |"
echo "|---|---|---|---|---|---|---|---|"
for a in random few sorted reversed adversary_smallest adversary_largest; do
	q=$(micro "quicksort/$a")
	s=$(micro "std::sort/$a")
	p=$(micro "plain/$a")
	printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$a" "$(fmt "$q")" "$(fmt "$(micro "sse2/$a")")" \
		"$(fmt "$(micro "avx2/$a")")" "$(fmt "$s")" "$(fmt "$p")" "$(ratio "$q" "$s")" "$(ratio "$q" "$p")"
done
echo
echo "quicksort is the kernel the programs choose for this processor; few: 16 distinct"
echo "values; adversary_smallest and adversary_largest: the arrangements that make the"
echo "middle slot's value the smallest, or the largest, of every range."
echo
# The comparisons of the splits in a second of sorting, against the bare scan.
rate() { awk -v c="$(micro "$1" 11)" -v t="$(micro "$1")" 'BEGIN { printf "%.1f", c / (t * 1e6) }'; }
echo "Comparisons per ns on the adversarial arrangements (8.59e9 comparisons each), and"
echo "the bare AVX2 scan over the same slots, the most the cache feeds:"
echo
echo "| arrangement | quicksort | bare scan | quicksort / bare scan |"
echo "|---|---|---|---|"
for a in adversary_smallest adversary_largest; do
	printf '| %s | %s | %s | %s |\n' "$a" "$(rate "quicksort/$a")" "$(rate "bound/$a")" \
		"$(ratio "$(rate "quicksort/$a")" "$(rate "bound/$a")")"
done
echo
echo "The two link orders, quicksort's median ms in each:"
echo
echo "| arrangement | order 1 | order 2 | worse / better |"
echo "|---|---|---|---|"
spread=0
for a in random few sorted reversed adversary_smallest adversary_largest; do
	o1=$(order 1 "quicksort/$a")
	o2=$(order 2 "quicksort/$a")
	w=$(awk -v a="$o1" -v b="$o2" 'BEGIN { printf "%.3f", (a > b ? a / b : b / a) }')
	spread=$(awk -v a="$spread" -v b="$w" 'BEGIN { print (b > a ? b : a) }')
	printf '| %s | %s | %s | %s |\n' "$a" "$(fmt "$o1")" "$(fmt "$o2")" "$w"
done
echo

# --- whole programs against the tools a user would run instead -----------------
cd "$run/disk"
echo 131071 >count.txt
"$bin/numgen" <count.txt
hyperfine -w 3 -r 40 --export-csv "$run/disk.csv" \
	"$bin/orderdisk < count.txt" "LC_ALL=C sort -n rdata.txt -o out.txt" >/dev/null 2>&1
cmp -s sorted.txt out.txt || { echo "orderdisk and sort -n disagree" >&2; exit 1; }
cd "$run/gen"
echo 10000000 >count.txt
hyperfine -w 1 -r 10 --export-csv "$run/gen.csv" \
	"$bin/numgen < count.txt" "shuf -r -n 10000000 -i 0-2147483647 > shuf.txt" >/dev/null 2>&1
rm -f rdata.txt shuf.txt
cd "$root"

# command,mean,stddev,median,...: the median of row k, in ms
median() { awk -F, -v k="$2" 'NR == k + 1 { printf "%.1f", $4 * 1000 }' "$1"; }
od=$(median "$run/disk.csv" 1)
sn=$(median "$run/disk.csv" 2)
ng=$(median "$run/gen.csv" 1)
sh=$(median "$run/gen.csv" 2)

echo "## Whole programs (median wall time, ms)"
echo
echo "| task | this system | instead | time | time instead | ratio |"
echo "|---|---|---|---|---|---|"
echo "| sort 131071 values from numgen | orderdisk | LC_ALL=C sort -n rdata.txt -o out.txt | $od | $sn | $(ratio "$od" "$sn") |"
echo "| write 10000000 random values | numgen | shuf -r -n 10000000 -i 0-2147483647 > shuf.txt | $ng | $sh | $(ratio "$ng" "$sh") |"
echo

# --- scaling: time and peak memory ---------------------------------------------
# measure PROGRAM: three runs with count.txt as standard input; prints the median
# wall time and the median peak memory. Peak memory differs by up to some 250 KiB
# between runs of the same count here (pages of the C library mapped or not), so
# one run says little.
measure() {
	for t in 1 2 3; do
		"$peak" "$1" <count.txt
	done >"$run/three.txt"
	t=$(sort -n -k 1,1 "$run/three.txt" | sed -n 2p | cut -d ' ' -f 1)
	m=$(sort -n -k 2,2 "$run/three.txt" | sed -n 2p | cut -d ' ' -f 2)
	echo "$t $m"
}

echo "## Scaling (median of three runs: wall time, peak resident memory)"
echo
echo "| program | values | time (s) | peak memory (KiB) |"
echo "|---|---|---|---|"
cd "$run/disk"
odpeak=0
for k in 1000 10000 100000 131071; do
	echo "$k" >count.txt
	"$bin/numgen" <count.txt
	set -- $(measure "$bin/orderdisk")
	echo "| orderdisk | $k | $1 | $2 |"
	if [ "$2" -gt "$odpeak" ]; then odpeak=$2; fi
done
cd "$run/gen"
genmin=
genmax=0
for k in 100000 1000000 10000000 100000000; do
	echo "$k" >count.txt
	set -- $(measure "$bin/numgen")
	rm -f rdata.txt
	echo "| numgen | $k | $1 | $2 |"
	if [ "$2" -gt "$genmax" ]; then genmax=$2; fi
	if [ -z "$genmin" ] || [ "$2" -lt "$genmin" ]; then genmin=$2; fi
done
cd "$root"
echo

# --- the targets -----------------------------------------------------------------
echo "## Targets"
echo
target "quicksort / std::sort, random" "$(ratio "$(micro quicksort/random)" "$(micro std::sort/random)")" 0.6
target "quicksort / plain loop, adversary_smallest" "$(ratio "$(micro quicksort/adversary_smallest)" "$(micro plain/adversary_smallest)")" 0.08
target "quicksort / plain loop, adversary_largest" "$(ratio "$(micro quicksort/adversary_largest)" "$(micro plain/adversary_largest)")" 0.08
target "quicksort, worse link order / better, any arrangement" "$spread" 1.15
target "orderdisk / sort -n, 131071 values" "$(ratio "$od" "$sn")" 0.2
target "numgen / shuf, 10000000 values" "$(ratio "$ng" "$sh")" 0.5
target "orderdisk peak memory, MiB" "$(awk -v k="$odpeak" 'BEGIN { printf "%.2f", k / 1024 }')" 2.5
# The same at every count: the medians from 10^5 to 10^8 values within 128 KiB,
# half the spread between single runs of one count.
target "numgen peak memory, largest median less smallest, KiB" "$((genmax - genmin))" 128
exit "$missed"
