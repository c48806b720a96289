#!/bin/sh
# The benchmarks, from one command: sh bench/run.sh [--quick] [FILE]
#
# Builds the bench preset (optimised, in build/bench), then in the scratch folder
# build/bench/run measures, side by side in this one run:
#   - quicksort, and each of its kernels (AVX2, SSE2 and the portable one that
#     other processors run), against std::sort and against the plain
#     loop on 131071 values in six arrangements (Google Benchmark), with the
#     benchmark built in two link orders and run in turn, three times each (nine
#     for the four short arrangements): each figure is the worse order's best run;
#     and the comparisons per ns on the adversarial arrangements against a bare
#     scan over the same slots;
#   - the short ranges' paths by length, from 2 to 128 slots: the plain loop and
#     each kernel partitioning a table cut into ranges of one length;
#   - the data file's parse on 131071 values of numgen's text, and of a text with
#     signs and blanks: the vector parse, its portable form, the plain rules
#     (Google Benchmark, best of three runs);
#   - the writer's forms of line making on batches of rand() values and of values
#     of mixed lengths and signs: the chosen one, each lane form and the portable
#     one (Google Benchmark, repetitions interleaved, medians); and numgen with
#     10000000 values against its floor in alternating pairs of runs, the median
#     of the pairs' ratios;
#   - orderdisk on 131071 values from numgen against LC_ALL=C sort -n, and numgen
#     with 10000000 against shuf -r (hyperfine, median of the runs), each also
#     against its floor: bench/floor.cpp, the same system calls on as many bytes
#     with no text work;
#   - a scaling table: orderdisk and sort -n from 1000 to 131071 values, numgen
#     and shuf -r from 10^5 to 10^8 values, with wall time and peak memory
#     (bench/peak.cpp); the times are also drawn, log-log, by gnuplot into
#     build/bench/scaling.png from the data in build/bench/scaling.dat.
# A target is a ratio of two figures measured paired: both in the same process
# run (or the same round of hyperfine), the rounds alternating with the two link
# orders; its figure is the median over the rounds, in the worse order. The two
# link orders' ratio is that of each order's best over the alternating rounds.
#
# It writes the tables, with the date and the machine, and one line for each target
# into build/bench/last.md and prints them; when every target is met it puts them
# into FILE (doc/benchmarks.md unless given) and the picture beside it as
# scaling.png. A run that misses a target exits with status 1, and one that fails
# on the way exits at once: both leave FILE and its picture as they were.
# numgen's and shuf's 10^8 values take about 1 GB of disk for some seconds each;
# the scratch folder is emptied at the end. It takes about nine minutes, and prints
# a line on standard error as each part starts.
#
# --quick: about a minute, for trying a change: fewer and shorter rounds of each
# measure, no plain loop on the adversarial arrangements (some 5 s a sort), no
# Windows programs, the scaling table up to 10^6 values; FILE is
# build/bench/quick.md unless given.
set -eu
quick=0
if [ "${1:-}" = "--quick" ]; then
	quick=1
	shift
fi
cd "$(dirname "$0")/.."
root=$(pwd)
if [ "$quick" -eq 1 ]; then
	out=$(realpath -m "${1:-$root/build/bench/quick.md}")
else
	out=$(realpath -m "${1:-$root/doc/benchmarks.md}")
fi
began=$(date +%s)
# progress WHAT: a line on standard error as a part of the run starts.
progress() { echo "bench/run.sh: $(($(date +%s) - began)) s: $*" >&2; }
for tool in hyperfine gnuplot; do
	if ! command -v "$tool" >/dev/null; then
		echo "bench/run.sh: $tool not found (apt-get install -y hyperfine gnuplot-nox)" >&2
		exit 1
	fi
done

progress "building the bench preset"
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
bin=$root/build/bench/bin
sortbench="$root/build/bench/bench/sort_bench $root/build/bench/bench/sort_bench_swapped"
peak=$root/build/bench/bench/peak
floor=$root/build/bench/bench/floor
# The values of one batch of the writer, as the build defines it.
batch=$("$floor" batch)
readbench=$root/build/bench/bench/read_bench

run=$root/build/bench/run
rm -rf "$run"
mkdir -p "$run/disk" "$run/gen"
trap 'rm -rf "$run"' EXIT
# What follows is the body of FILE; the heading, with how long the run took, is put
# before it at the end.
exec 3>&1 >"$run/body.md"

missed=0
# bound NAME VALUE OP LIMIT WORDS: one line saying whether VALUE OP LIMIT holds
# (OP <= or >=, WORDS "at most" or "at least"); a miss fails the run.
bound() {
	if awk -v v="$2" -v l="$4" "BEGIN { exit !(v $3 l) }"; then
		echo "- met: $1: $2 ($5 $4)"
	else
		echo "- MISSED: $1: $2 ($5 $4)"
		missed=1
	fi
}
# target NAME VALUE LIMIT: VALUE at most LIMIT; atleast: VALUE at least LIMIT.
target() { bound "$1" "$2" "<=" "$3" "at most"; }
atleast() { bound "$1" "$2" ">=" "$3" "at least"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# middle: the median of the numbers on standard input, one a line (the lower middle
# of an even count).
middle() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }
# worse A B: the larger of two figures.
worse() { printf '%s\n%s\n' "$1" "$2" | sort -g | tail -n 1; }

model=$(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -n 1)
if grep -qw avx2 /proc/cpuinfo 2>/dev/null; then simd="with AVX2"; else simd="without AVX2"; fi
date=$(date -u '+%Y-%m-%d')
time=$(date -u '+%H:%M')

# --- quicksort against std::sort and the plain loop -----------------------------
# The two link orders in turn, each round: three rounds of everything, then six
# shorter ones of the four arrangements that take a few ms a sort, whose figures a
# burst of other jobs moves most; micro.K.R.csv is order K, round R. The quick form:
# one round without the plain loop on the adversarial arrangements, and two short
# ones that take quicksort on them too, so that each link order's figure there is
# the median of three rounds (of one round, the two orders came out 1.28 apart).
short='--benchmark_filter=/(random|few|sorted|reversed)$'
if [ "$quick" -eq 1 ]; then
	short='--benchmark_filter=/(random|few|sorted|reversed)$|^quicksort/adversary'
	rounds=3 fullrounds=1
	full='--benchmark_filter=^[^/]*/(random|few|sorted|reversed)$|^(quicksort|avx2|sse2|portable|std::sort|bound)/adversary'
	fulltime=--benchmark_min_time=0.1 shorttime=--benchmark_min_time=0.1
else
	rounds=9 fullrounds=3
	full='--benchmark_filter=^[^/]*/[a-z_]*$'
	fulltime=--benchmark_min_time=0.5 shorttime=--benchmark_min_time=0.2
fi
for r in $(seq "$rounds"); do
	progress "quicksort against std::sort and the plain loop, round $r of $rounds"
	k=1
	for b in $sortbench; do
		if [ "$r" -le "$fullrounds" ]; then
			"$b" --benchmark_format=csv "$full" "$fulltime" 2>/dev/null >"$run/micro.$k.$r.csv"
		else
			"$b" --benchmark_format=csv "$short" "$shorttime" 2>/dev/null >"$run/micro.$k.$r.csv"
		fi
		k=$((k + 1))
	done
done
# name,iterations,real_time,...,"comparisons" with name sorter/arrangement, times in
# ms. order K NAME [COLUMN]: the best of the runs of order K, since other jobs on
# the machine only ever add time, and a burst of them can take a whole run; micro
# NAME [COLUMN]: the worse of the two orders.
order() {
	cat "$run"/micro."$1".*.csv | awk -F, -v n="\"$2\"" -v c="${3:-3}" '$1 == n { print $c }' | sort -g | sed -n 1p
}
micro() { worse "$(order 1 "$1" "${2:-3}")" "$(order 2 "$1" "${2:-3}")"; }
fmt() { awk -v v="$1" 'BEGIN { printf "%.2f", v }'; }
# fig V, rat A B: a figure and a ratio for a table, or - for one not measured
# (the quick form leaves some out).
fig() { if [ -n "$1" ]; then fmt "$1"; else printf -; fi; }
rat() { if [ -n "$1" ] && [ -n "$2" ]; then ratio "$1" "$2"; else printf -; fi; }
# pairs A B FILE...: A's time over B's in each FILE (one process run) that holds
# both, one a line.
pairs() {
	a=$1
	b=$2
	shift 2
	for f in "$@"; do
		awk -F, -v a="\"$a\"" -v b="\"$b\"" \
			'$1 == a { x = $3 } $1 == b { y = $3 } END { if (x > 0 && y > 0) printf "%.6f\n", x / y }' "$f"
	done
}
# paired A B: A's time over B's, paired in each run, the median over the runs of
# each order, the worse order's.
paired() {
	worse "$(pairs "$1" "$2" "$run"/micro.1.*.csv | middle)" "$(pairs "$1" "$2" "$run"/micro.2.*.csv | middle)"
}
# orders NAME: the worse order's best time for NAME over the better's. Not paired
# round by round: a burst of other jobs in one order's run of a round moves that
# round's ratio (three rounds of the quick form once gave 1.22 paired for random
# values, where the best of each order came within 1 %); the best of the
# alternating rounds in each order is what such noise, which only adds time,
# moves least.
orders() {
	awk -v a="$(order 1 "$1")" -v b="$(order 2 "$1")" 'BEGIN { printf "%.3f", (a > b ? a / b : b / a) }'
}

cat <<EOF
quicksort on 131071 values, ms per sort (each includes copying the values into the
table, the same for all). The sort benchmark is built twice, with its objects linked
in the two orders, since where the linker puts the code moves its speed; each figure
is the worse order's best run:

EOF
echo "| arrangement | quicksort | AVX2 kernel | SSE2 kernel | portable kernel | std::sort | plain loop | quicksort / std::sort | quicksort / plain loop | portable / SSE2 |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for a in random few sorted reversed adversary_smallest adversary_largest; do
	q=$(micro "quicksort/$a")
	s=$(micro "std::sort/$a")
	p=$(micro "plainloop/$a")
	printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$a" "$(fig "$q")" "$(fig "$(micro "avx2/$a")")" \
		"$(fig "$(micro "sse2/$a")")" "$(fig "$(micro "portable/$a")")" "$(fig "$s")" "$(fig "$p")" \
		"$(rat "$q" "$s")" "$(rat "$q" "$p")" "$(rat "$(micro "portable/$a")" "$(micro "sse2/$a")")"
done
echo
echo "quicksort is the kernel the programs choose for this processor; the portable"
echo "kernel is the one every other processor runs; few: 16 distinct values;"
echo "adversary_smallest and adversary_largest: the arrangements that make the"
echo "middle slot's value the smallest, or the largest, of every range."
if [ "$quick" -eq 1 ]; then
	echo "(The quick form leaves out the plain loop on these, some 5 s a sort.)"
fi
echo
# The comparisons of the splits in a second of sorting, against the bare scan.
rate() { awk -v c="$(micro "$1" 11)" -v t="$(micro "$1")" 'BEGIN { printf "%.1f", c / (t * 1e6) }'; }
echo "Comparisons per ns on the adversarial arrangements (8.59e9 comparisons each), and"
echo "the bare AVX2 scan over the same slots, the most the cache feeds:"
echo
echo "| arrangement | quicksort | bare scan | quicksort / bare scan |"
echo "|---|---|---|---|"
# scanrate A: quicksort's comparisons per ns over the bare scan's on A, from the
# two times paired in each run (the comparisons are the same in every run).
scanrate() {
	awk -v q="$(micro "quicksort/$1" 11)" -v b="$(micro "bound/$1" 11)" -v t="$(paired "bound/$1" "quicksort/$1")" \
		'BEGIN { printf "%.3f", q / b * t }'
}
for a in adversary_smallest adversary_largest; do
	printf '| %s | %s | %s | %s |\n' "$a" "$(rate "quicksort/$a")" "$(rate "bound/$a")" "$(scanrate "$a")"
done
echo
echo "(quicksort / bare scan from the two times paired in each run, the median over the"
echo "runs in the worse link order.)"
echo
echo "The two link orders, quicksort's best ms in each (the two orders run one after"
echo "the other in each round):"
echo
echo "| arrangement | order 1 | order 2 | worse / better |"
echo "|---|---|---|---|"
spread=0
for a in random few sorted reversed adversary_smallest adversary_largest; do
	w=$(orders "quicksort/$a")
	spread=$(awk -v a="$spread" -v b="$w" 'BEGIN { print (b > a ? b : a) }')
	printf '| %s | %s | %s | %s |\n' "$a" "$(fmt "$(order 1 "quicksort/$a")")" "$(fmt "$(order 2 "quicksort/$a")")" "$w"
done
echo

# --- the short ranges' paths, by length --------------------------------------------
# Each kernel and the plain loop on ranges of one length, in both link orders in
# turn; short.K.R.csv is order K, round R. Each figure is the worse order's best,
# in ns a range, the copy of the values taken off.
if [ "$quick" -eq 1 ]; then srounds=1 stime=--benchmark_min_time=0.02; else srounds=2 stime=--benchmark_min_time=0.05; fi
for r in $(seq "$srounds"); do
	progress "the short ranges' paths by length, round $r of $srounds"
	k=1
	for b in $sortbench; do
		"$b" --benchmark_format=csv '--benchmark_filter=^short/' "$stime" 2>/dev/null >"$run/short.$k.$r.csv"
		k=$((k + 1))
	done
done
# shortns PATH ARRANGEMENT LENGTH: ns a range
shortns() {
	for k in 1 2; do
		cat "$run"/short."$k".*.csv | awk -F, -v n="\"short/$1/$2/$3\"" -v c="\"short/copy\"" -v len="$3" '
			$1 == c && (copy == "" || $3 < copy) { copy = $3 }
			$1 == n && $3 > 0 && (best == "" || $3 < best) { best = $3 }
			END { if (best != "") printf "%.2f\n", (best - copy) / int(16384 / len) }'
	done | sort -g | tail -n 1
}
# The path that partition takes at a length, as core/sort.cpp sets its thresholds.
shortpath() {
	if [ "$1" -eq 2 ]; then echo "plain loop, closed form"
	elif [ "$1" -le 8 ]; then echo "plain loop"
	elif [ "$1" -le 64 ]; then echo "masks"
	elif [ "$1" -le 127 ]; then echo "lists"
	else echo "blocks"; fi
}
echo "The short ranges' paths: partition on a table of 16384 slots cut into ranges of"
echo "one length, ns a range (the worse link order's best run, the copy of the values"
echo "taken off); the plain loop is the loop itself, the kernels take the path named:"
echo
echo "| slots | path | random: plain loop | AVX2 | SSE2 | portable | sorted: plain loop | AVX2 | SSE2 | portable |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for len in 2 3 4 6 8 9 12 16 24 32 48 64 65 96 127 128; do
	line="| $len | $(shortpath "$len")"
	for a in random sorted; do
		for p in plainloop avx2 sse2 portable; do
			line="$line | $(shortns "$p" "$a" "$len")"
		done
	done
	echo "$line |"
done
echo

# --- the data file's parse --------------------------------------------------------
progress "the data file's parse"
if [ "$quick" -eq 1 ]; then preads=1 ptime=--benchmark_min_time=0.1; else preads=3 ptime=--benchmark_min_time=0.5; fi
for r in $(seq "$preads"); do
	"$readbench" --benchmark_format=csv "$ptime" 2>/dev/null >"$run/read.$r.csv"
done
# parse NAME: the best of the runs, in ms
parse() { cat "$run"/read.*.csv | awk -F, -v n="\"$1\"" '$1 == n { print $3 }' | sort -g | sed -n 1p; }
echo "The data file's parse, 131071 values read from the page cache, ms (the best of"
echo "$preads runs):"
echo
echo "| text | vector parse | portable form | plain rules | portable / vector |"
echo "|---|---|---|---|---|"
for t in numgen signed; do
	printf '| %s | %s | %s | %s | %s |\n' "$t" "$(fmt "$(parse "vector/$t")")" "$(fmt "$(parse "portable/$t")")" \
		"$(fmt "$(parse "plain/$t")")" "$(ratio "$(parse "portable/$t")" "$(parse "vector/$t")")"
done
echo
echo "numgen: the text numgen writes; signed: the same values, every other one negative,"
echo "after one or two blanks. The vector parse is SSE2 on x86-64 and the portable form"
echo "elsewhere."
echo

# --- whole programs against the tools a user would run instead, and their floors -
# Each floor makes its program's system calls: orderdisk's stream calls are one a
# batch of writebatch (numtext.h) lines, whose lengths are taken from a run before.
cd "$run/disk"
echo 131071 >count.txt
"$bin/numgen" <count.txt
"$bin/orderdisk" <count.txt
LC_ALL=C sort -n rdata.txt -o out.txt
cmp -s sorted.txt out.txt || { echo "orderdisk and sort -n disagree" >&2; exit 1; }
sizes=$(LC_ALL=C awk -v batch="$batch" '{ b += length($0) + 1 } NR % batch == 0 { printf "%d ", b; b = 0 } END { if (b) printf "%d", b }' sorted.txt)
# In rounds, each a hyperfine run of the three commands one after the other, so
# that each ratio is paired within a round: disk.R.csv and gen.R.csv are round R.
if [ "$quick" -eq 1 ]; then hrounds=2 diskruns=5 genruns=1; else hrounds=5 diskruns=8 genruns=2; fi
for r in $(seq "$hrounds"); do
	progress "orderdisk against sort -n and its floor, round $r of $hrounds"
	hyperfine -w 3 -r "$diskruns" --export-csv "$run/disk.$r.csv" \
		"$bin/orderdisk < count.txt" "LC_ALL=C sort -n rdata.txt -o out.txt" "$floor disk $sizes < count.txt" >/dev/null 2>&1
done
cd "$run/gen"
echo 10000000 >count.txt
for r in $(seq "$hrounds"); do
	progress "numgen against shuf -r and its floor, round $r of $hrounds"
	hyperfine -w 1 -r "$genruns" --export-csv "$run/gen.$r.csv" \
		"$bin/numgen < count.txt" "shuf -r -n 10000000 -i 0-2147483647 > shuf.txt" "$floor gen < count.txt" >/dev/null 2>&1
done
rm -f rdata.txt shuf.txt
cd "$root"

# command,mean,stddev,median,...: the median of row k, in ms
median() { awk -F, -v k="$2" 'NR == k + 1 { printf "%.1f", $4 * 1000 }' "$1"; }
# overrounds NAME K: the median over the rounds of NAME.R.csv of row k's median, in ms;
# roundratio NAME J K: the median over the rounds of row j's over row k's.
overrounds() { for f in "$run/$1".*.csv; do median "$f" "$2"; echo; done | middle; }
roundratio() {
	for f in "$run/$1".*.csv; do ratio "$(median "$f" "$2")" "$(median "$f" "$3")"; echo; done | middle
}
od=$(overrounds disk 1)
sn=$(overrounds disk 2)
odf=$(overrounds disk 3)
ng=$(overrounds gen 1)
sh=$(overrounds gen 2)
ngf=$(overrounds gen 3)

echo "The programs against the tools a user would run instead, median wall time in ms:"
echo
echo "| task | this system | instead | time | time instead | ratio | floor | ratio to floor |"
echo "|---|---|---|---|---|---|---|---|"
echo "| sort 131071 values from numgen | orderdisk | LC_ALL=C sort -n rdata.txt -o out.txt | $od | $sn | $(roundratio disk 1 2) | $odf | $(roundratio disk 1 3) |"
echo "| write 10000000 random values | numgen | shuf -r -n 10000000 -i 0-2147483647 > shuf.txt | $ng | $sh | $(roundratio gen 1 2) | $ngf | $(roundratio gen 1 3) |"
echo
echo "($hrounds rounds of hyperfine, each running the three commands of a row one after the"
echo "other: each time is the median over the rounds of a round's median, each ratio the"
echo "median over the rounds of the ratio within a round.)"
echo
echo "floor: bench/floor.cpp, the program's own system calls on as many bytes (reads of"
echo "rdata.txt in the same chunks, stream calls of the same lengths on the same kind of"
echo "stream), with the values drawn for numgen, and no parse, sort or text made."
echo

# --- the writer's forms, and numgen against its floor in pairs -------------------
# The forms side by side in one process, nine repetitions of each in an order
# drawn at random, so that a burst of other jobs falls on all alike; then numgen
# and its floor run by turns, 21 pairs (7 in the quick form), each pair's ratio
# taken, since the machine's speed drifts over a series of runs of one program and
# then the other.
progress "the writer's forms"
if [ "$quick" -eq 1 ]; then freps=3 npairs=7; else freps=9 npairs=21; fi
"$root/build/bench/bench/format_bench" --benchmark_format=csv --benchmark_repetitions=$freps \
	--benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
	2>/dev/null >"$run/format.csv"
# perline NAME: the median ns per line of NAME over the batch of $batch values
perline() { awk -F, -v n="\"$1_median\"" -v b="$batch" '$1 == n { printf "%.2f", $3 / b }' "$run/format.csv"; }
echo "The writer's forms, ns per line on batches of $batch values (the median of $freps"
echo "repetitions, interleaved at random):"
echo
echo "| values | chosen form | AVX2 form | SSE2 form | portable form | chosen / portable | SSE2 / portable |"
echo "|---|---|---|---|---|---|---|"
for k in rand mixed; do
	c=$(perline "chosen/$k")
	p=$(perline "portable/$k")
	a=$(perline "avx2/$k")
	s=$(perline "sse2/$k")
	printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$k" "$c" "${a:--}" "${s:--}" "$p" "$(ratio "$c" "$p")" \
		"$([ -n "$s" ] && ratio "$s" "$p" || echo -)"
done
echo
echo "rand: rand()'s values, as numgen writes them, most of 9 or 10 digits; mixed: 1 to"
echo "10 digits at random, every other value negative. The chosen form is the one the"
echo "programs run on this processor; the portable form is the one other processors run."
echo
progress "numgen against its floor, $npairs pairs"
cd "$run/gen"
echo 10000000 >count.txt
for r in $(seq "$npairs"); do
	a=$("$peak" "$bin/numgen" <count.txt | cut -d ' ' -f 1)
	b=$("$peak" "$floor" gen <count.txt | cut -d ' ' -f 1)
	echo "$a $b"
done >"$run/pairs.txt"
rm -f rdata.txt
cd "$root"
# pairmiddle COLUMN: the median of the pairs' COLUMN (1 numgen, 2 its floor, 3 the
# ratio), times in ms
pairmiddle() { awk -v c="$1" '{ x = c == 3 ? $1 / $2 : 1000 * $c; print x }' "$run/pairs.txt" | middle; }
genpair=$(awk -v r="$(pairmiddle 3)" 'BEGIN { printf "%.3f", r }')
echo "numgen with 10000000 values and its floor, run by turns, $npairs pairs, median ms:"
echo
echo "| numgen | floor | median of the pairs' numgen / floor |"
echo "|---|---|---|"
echo "| $(fmt "$(pairmiddle 1)") | $(fmt "$(pairmiddle 2)") | $genpair |"
echo

# --- hardening's cost: the programs built with and without it ----------------------
# The same programs built with ORDER_HARDEN=OFF (no stack protector, no fortified
# calls, no BIND_NOW; RELRO and PIE as the compiler gives them), in
# build/bench-unhardened, and timed in pairs against the hardened ones: a run of
# each in turn, the first of a pair taken by each in turn, the ratio taken pair by
# pair and its median quoted, so that a change in the machine's speed during the
# measurement falls on both.
progress "hardening's cost: the programs built with and without it"
if [ "$quick" -eq 1 ]; then odpairs=11 ngpairs=5; else odpairs=101 ngpairs=41; fi
unhard=$root/build/bench-unhardened
cmake --preset bench -B "$unhard" -DORDER_HARDEN=OFF >/dev/null
cmake --build "$unhard" --target orderdisk numgen >/dev/null
# hardpairs PAIRS PROGRAM: in the current folder, which holds count.txt; prints
# the median ratio of hardened to unhardened wall time and the two medians in ms.
hardpairs() {
	: >"$run/pairs.txt"
	i=0
	while [ "$i" -lt "$1" ]; do
		if [ $((i % 2)) -eq 0 ]; then
			h=$("$peak" "$bin/$2" <count.txt | cut -d ' ' -f 1)
			u=$("$peak" "$unhard/bin/$2" <count.txt | cut -d ' ' -f 1)
		else
			u=$("$peak" "$unhard/bin/$2" <count.txt | cut -d ' ' -f 1)
			h=$("$peak" "$bin/$2" <count.txt | cut -d ' ' -f 1)
		fi
		echo "$h $u" >>"$run/pairs.txt"
		i=$((i + 1))
	done
	mid=$((($1 + 1) / 2))
	printf '%s %s %s\n' \
		"$(awk '{ printf "%.3f\n", $1 / $2 }' "$run/pairs.txt" | sort -g | sed -n "${mid}p")" \
		"$(cut -d ' ' -f 1 "$run/pairs.txt" | sort -g | sed -n "${mid}p" | awk '{ printf "%.1f", $1 * 1000 }')" \
		"$(cut -d ' ' -f 2 "$run/pairs.txt" | sort -g | sed -n "${mid}p" | awk '{ printf "%.1f", $1 * 1000 }')"
}
mkdir -p "$run/hard"
cd "$run/hard"
echo 131071 >count.txt
"$bin/numgen" <count.txt
"$bin/orderdisk" <count.txt
mv sorted.txt hardened.txt
"$unhard/bin/orderdisk" <count.txt
cmp -s sorted.txt hardened.txt || { echo "the hardened and the unhardened orderdisk disagree" >&2; exit 1; }
set -- $(hardpairs "$odpairs" orderdisk)
hardod=$1
echo "Hardening's cost: the programs as built (stack protector, fortified calls, PIE,"
echo "full RELRO and BIND_NOW) against the same built with ORDER_HARDEN=OFF, run in"
echo "turn, pair by pair; median wall time in ms and the median of the pairs' ratios:"
echo
echo "| task | pairs | hardened | unhardened | hardened / unhardened |"
echo "|---|---|---|---|---|"
echo "| orderdisk, 131071 values from numgen | $odpairs | $2 | $3 | $1 |"
echo 10000000 >count.txt
set -- $(hardpairs "$ngpairs" numgen)
hardng=$1
echo "| numgen, 10000000 values | $ngpairs | $2 | $3 | $1 |"
rm -f rdata.txt
echo
cd "$root"

# --- the Windows programs under wine --------------------------------------------
# When mingw-w64 and wine are here: the Windows build's orderdisk.exe and numgen.exe
# on 131071 values against a program that does nothing, built by the same compiler,
# all under one wine server kept up for the whole measurement, so that what is
# compared is the programs' own time and not wine's start-up of its server.
winrow=
if [ "$quick" -eq 1 ]; then
	echo "(The quick form leaves out the Windows programs.)"
	echo
elif command -v x86_64-w64-mingw32-g++ >/dev/null && command -v wine >/dev/null &&
	command -v wineserver >/dev/null && command -v wineboot >/dev/null; then
	progress "the Windows programs under wine"
	cmake --preset windows-bench >/dev/null
	cmake --build --preset windows-bench >/dev/null
	wbin=$root/build/windows-bench/bin
	nothing=$root/build/windows-bench/bench/nothing.exe
	export WINEPREFIX="$root/build/bench/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
	# The server and the prefix as the Windows tests start and stop them.
	winestep() {
		cmake -DWINESERVER="$(command -v wineserver)" -DWINEBOOT="$(command -v wineboot)" \
			-DSETARCH="$(command -v setarch)" -DPREFIX="$WINEPREFIX" -DSTEP="$1" -P "$root/tests/windows/wine.cmake"
	}
	winestep start
	trap 'winestep stop; rm -rf "$run"' EXIT
	mkdir -p "$run/wine"
	cd "$run/wine"
	echo 131071 >count.txt
	# Without address space randomisation, as the Windows tests run wine
	# (tests/windows/windows.cmake says why).
	wine="setarch -R wine"
	$wine "$wbin/numgen.exe" <count.txt
	hyperfine -w 3 -r 30 --export-csv "$run/wine.csv" \
		"$wine $nothing < count.txt" "$wine $wbin/orderdisk.exe < count.txt" \
		"$wine $wbin/numgen.exe < count.txt" >/dev/null 2>&1
	winestep stop
	trap 'rm -rf "$run"' EXIT
	cd "$root"
	wn=$(median "$run/wine.csv" 1)
	wo=$(median "$run/wine.csv" 2)
	wg=$(median "$run/wine.csv" 3)
	echo "The Windows programs under wine, median wall time in ms on 131071 values, against a"
	echo "program that does nothing built by the same compiler, all under one wine server"
	echo "kept up for the measurement:"
	echo
	echo "| program | time | time of a program that does nothing | ratio |"
	echo "|---|---|---|---|"
	echo "| orderdisk.exe | $wo | $wn | $(ratio "$wo" "$wn") |"
	echo "| numgen.exe | $wg | $wn | $(ratio "$wg" "$wn") |"
	echo
	winrow=$(ratio "$wo" "$wn")
else
	echo "(The Windows programs are not measured: mingw-w64 or wine is missing.)"
	echo
fi

# --- scaling: time and peak memory ---------------------------------------------
# measure COMMAND [ARGUMENT ...]: five runs with count.txt as standard input;
# prints the median wall time and the least peak memory. Peak memory differs by up
# to some 400 KiB between runs of the same count here (pages of the C library
# mapped or not), and only ever upward from what the program itself needs, so the
# least of five is the figure: a median of three moved the spread of numgen's
# figures over the counts from 88 KiB in one run to 260 in the next.
measure() {
	for t in 1 2 3 4 5; do
		"$peak" "$@" <count.txt
	done >"$run/five.txt"
	t=$(sort -n -k 1,1 "$run/five.txt" | sed -n 3p | cut -d ' ' -f 1)
	m=$(sort -n -k 2,2 "$run/five.txt" | sed -n 1p | cut -d ' ' -f 2)
	echo "$t $m"
}

cat <<EOF
Scaling, five runs of each: the median wall time and the least peak resident memory. \`orderdisk\`'s
table takes 512 KiB whatever the count; \`numgen\` holds one batch of $batch values
at a time, so its memory does not grow with the count (single runs of one count
differ by some hundreds of KiB, only ever upward: pages of the C library that are
mapped in or not).

EOF
echo "| program | values | time (s) | peak memory (KiB) |"
echo "|---|---|---|---|"
# row SERIES PROGRAM VALUES TIME MEMORY: a line of the table, and a point of
# SERIES (0 orderdisk, 1 sort -n, 2 numgen, 3 shuf -r) for the picture.
row() {
	echo "| $2 | $3 | $4 | $5 |"
	echo "$3 $4 $5" >>"$run/series$1.dat"
}
progress "scaling: time and peak memory"
if [ "$quick" -eq 1 ]; then gencounts="100000 1000000"; else gencounts="100000 1000000 10000000 100000000"; fi
cd "$run/disk"
odpeak=0
for k in 1000 10000 100000 131071; do
	echo "$k" >count.txt
	"$bin/numgen" <count.txt
	set -- $(measure "$bin/orderdisk")
	row 0 orderdisk "$k" "$1" "$2"
	if [ "$2" -gt "$odpeak" ]; then odpeak=$2; fi
	set -- $(measure env LC_ALL=C sort -n rdata.txt -o out.txt)
	row 1 "sort -n" "$k" "$1" "$2"
done
cd "$run/gen"
genmin=
genmax=0
for k in $gencounts; do
	echo "$k" >count.txt
	set -- $(measure "$bin/numgen")
	rm -f rdata.txt
	row 2 numgen "$k" "$1" "$2"
	if [ "$2" -gt "$genmax" ]; then genmax=$2; fi
	if [ -z "$genmin" ] || [ "$2" -lt "$genmin" ]; then genmin=$2; fi
	set -- $(measure shuf -r -n "$k" -i 0-2147483647 -o shuf.txt)
	rm -f shuf.txt
	row 3 "shuf -r" "$k" "$1" "$2"
done
cd "$root"
echo
echo "sort -n: LC_ALL=C sort -n rdata.txt -o out.txt on the same file as orderdisk;"
echo "shuf -r: shuf -r -n COUNT -i 0-2147483647 -o shuf.txt."
echo

# --- the picture of the scaling table ---------------------------------------------
# scaling.dat holds one data set per program (values, seconds, KiB), in the order of
# the series numbers, data sets apart by two blank lines as gnuplot's index counts them.
dat=$root/build/bench/scaling.dat
png=$root/build/bench/scaling.png
for i in 0 1 2 3; do
	[ "$i" -eq 0 ] || printf '\n\n'
	cat "$run/series$i.dat"
done >"$dat"
gnuplot <<PLOT
set terminal pngcairo size 800,560 font "sans,11"
set output "$png"
set title "Wall time against count, median of five runs ($date, ${model:-unknown CPU})" noenhanced
set logscale xy
set format x "10^{%L}"
set format y "10^{%L}"
set xlabel "values"
set ylabel "wall time (s)"
set grid
set key top left
set style line 1 lc rgb "#1f5fbf" lw 2 pt 7
set style line 2 lc rgb "#1f5fbf" lw 2 pt 6 dt 2
set style line 3 lc rgb "#c0392b" lw 2 pt 5
set style line 4 lc rgb "#c0392b" lw 2 pt 4 dt 2
plot "$dat" index 0 using 1:2 with linespoints ls 1 title "orderdisk", \
	"$dat" index 1 using 1:2 with linespoints ls 2 title "LC_ALL=C sort -n" noenhanced, \
	"$dat" index 2 using 1:2 with linespoints ls 3 title "numgen", \
	"$dat" index 3 using 1:2 with linespoints ls 4 title "shuf -r" noenhanced
PLOT
cat <<EOF
The script also draws the times log-log into \`build/bench/scaling.png\`, and copies
the picture beside this file:

![Wall time against count, log-log: orderdisk and sort -n from 1000 to 131071 values, numgen and shuf -r from 10^5 to 10^8](scaling.png)

EOF

# --- the targets -----------------------------------------------------------------
echo "The targets, as the script checked them in that run:"
echo
# Each ratio paired, as the tables above say; the plain loop on the adversarial
# arrangements is no target, since its own time moves twofold between runs (3.4 to
# 7.6 s), and the bare scan, which moves with the machine as quicksort does, takes
# its place.
# How far figures have moved between full runs on a machine shared with other jobs
# (CI machines have 2 CPUs), which is why each target is measured as it is: over
# three runs, quicksort / std::sort on random values from 0.52 to 0.61 while it was
# the ratio of the two sorters' figures rather than paired in each run; the worse
# link order at 1.19 and 1.34 of the better while each order's figure came from one
# run, 1.05 with the best of several; orderdisk / sort -n from 0.10 to 0.16;
# quicksort / plain loop on adversary_smallest from 0.06 to 0.13. orderdisk's peak
# memory has stayed within some 0.2 MiB of its limit.
target "quicksort / std::sort, random" "$(ratio "$(paired quicksort/random std::sort/random)" 1)" 0.5
atleast "quicksort / bare scan, comparisons per ns, adversary_smallest" "$(scanrate adversary_smallest)" 0.85
atleast "quicksort / bare scan, comparisons per ns, adversary_largest" "$(scanrate adversary_largest)" 0.85
target "quicksort, worse link order / better, any arrangement" "$spread" 1.15
target "portable kernel / SSE2 kernel, random" "$(ratio "$(paired portable/random sse2/random)" 1)" 1.5
target "portable parse / vector parse, numgen's text" \
	"$(ratio "$(pairs portable/numgen vector/numgen "$run"/read.*.csv | middle)" 1)" 2
# sort -n's own time has moved from 53 to 69 ms between full runs, more than
# orderdisk's, so its bound is the widest ratio seen; orderdisk's floor moves with
# the machine as orderdisk does, but the ratio still moved from 2.27 to 2.50
# between two runs of one build (2.74 before the short ranges' masks and the lane
# writer), so its bound leaves a fifth above the higher.
target "orderdisk / sort -n, 131071 values" "$(roundratio disk 1 2)" 0.16
target "orderdisk / its floor, 131071 values" "$(roundratio disk 1 3)" 3
target "numgen / shuf, 10000000 values" "$(roundratio gen 1 2)" 0.2
target "numgen / its floor, 10000000 values, median of alternating pairs" "$genpair" 1.2
if [ -n "$winrow" ]; then
	target "orderdisk.exe / a program that does nothing, under wine" "$winrow" 1.6
fi
target "orderdisk peak memory, MiB" "$(awk -v k="$odpeak" 'BEGIN { printf "%.2f", k / 1024 }')" 2
# The same at every count: the least of five runs of each count from 10^5 to 10^8
# values within 256 KiB of each other. Only pages of the C library mapped in or not
# move these figures; the spread has come out from 36 to 136 KiB over runs of the
# same code, once with the largest count the lowest, while memory that grew with the
# count would add megabytes at 10^8 values.
target "numgen peak memory, largest less smallest over the counts, KiB" "$((genmax - genmin))" 256
target "hardened / unhardened orderdisk, 131071 values" "$hardod" 1.02
target "hardened / unhardened numgen, 10000000 values" "$hardng" 1.02

# --- FILE: the heading, then the body ------------------------------------------------
exec >&3 3>&-
if [ "$quick" -eq 1 ]; then
	form=" --quick" took="$(($(date +%s) - began)) s"
else
	form= took="$((($(date +%s) - began + 30) / 60)) min"
fi
{
	cat <<EOF
# Benchmarks

One run of \`sh bench/run.sh$form\`, which writes this file; see CONTRIBUTING.md for what
each figure measures.

The numbers below are from the run of $date at $time UTC on ${model:-an unknown CPU}
$simd, $(nproc) logical CPUs, $(uname -sr); the run took $took. None of
the programs uses more than one CPU.

EOF
	cat "$run/body.md"
} >"$root/build/bench/last.md"
cat "$root/build/bench/last.md"
if [ "$missed" -ne 0 ]; then
	echo "bench/run.sh: a target was missed; $out and its picture are left as they were," \
		"this run's tables are in build/bench/last.md and build/bench/scaling.png" >&2
	exit 1
fi
# Both files copied beside their places first, then moved into them, so that a run
# stopped on the way leaves the two as they were.
pic=$(dirname "$out")/scaling.png
cp "$root/build/bench/last.md" "$out.new"
if [ "$pic" != "$png" ]; then
	cp "$png" "$pic.new"
	mv "$pic.new" "$pic"
fi
mv "$out.new" "$out"
echo "Written: $out and $pic"
