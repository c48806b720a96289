#!/bin/sh
# The benchmarks, from one command: sh bench/run.sh [FILE]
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
#   - the data file's parse on 131071 values of numgen's text, and of a text with
#     signs and blanks: the vector parse, its portable form, the plain rules
#     (Google Benchmark, best of three runs);
#   - orderdisk on 131071 values from numgen against LC_ALL=C sort -n, and numgen
#     with 10000000 against shuf -r (hyperfine, median of the runs), each also
#     against its floor: bench/floor.cpp, the same system calls on as many bytes
#     with no text work;
#   - a scaling table: orderdisk and sort -n from 1000 to 131071 values, numgen
#     and shuf -r from 10^5 to 10^8 values, with wall time and peak memory
#     (bench/peak.cpp); the times are also drawn, log-log, by gnuplot into
#     build/bench/scaling.png from the data in build/bench/scaling.dat.
# It writes the tables, with the date and the machine, and one line for each target
# into FILE (doc/benchmarks.md unless given), and the picture beside it as
# scaling.png; it prints the same, and exits with status 1 if a target was missed.
# numgen's and shuf's 10^8 values take about 1 GB of disk for some seconds each;
# the scratch folder is emptied at the end.
set -eu
out=$(realpath -m "${1:-$(dirname "$0")/../doc/benchmarks.md}")
cd "$(dirname "$0")/.."
root=$(pwd)
began=$(date +%s)
for tool in hyperfine gnuplot; do
	if ! command -v "$tool" >/dev/null; then
		echo "bench/run.sh: $tool not found (apt-get install -y hyperfine gnuplot-nox)" >&2
		exit 1
	fi
done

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
if grep -qw avx2 /proc/cpuinfo 2>/dev/null; then simd="with AVX2"; else simd="without AVX2"; fi
date=$(date -u '+%Y-%m-%d')
time=$(date -u '+%H:%M')

# --- quicksort against std::sort and the plain loop -----------------------------
# The two link orders in turn: three runs of everything, then six shorter ones of
# the four arrangements that take a few ms a sort, whose figures a burst of other
# jobs moves most; micro.K.R.csv is order K, run R.
short='--benchmark_filter=/(random|few|sorted|reversed)$'
for r in 1 2 3 4 5 6 7 8 9; do
	k=1
	for b in $sortbench; do
		if [ "$r" -le 3 ]; then
			"$b" --benchmark_format=csv 2>/dev/null >"$run/micro.$k.$r.csv"
		else
			"$b" --benchmark_format=csv "$short" --benchmark_min_time=0.2 2>/dev/null >"$run/micro.$k.$r.csv"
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
micro() { printf '%s\n%s\n' "$(order 1 "$1" "${2:-3}")" "$(order 2 "$1" "${2:-3}")" | sort -g | tail -n 1; }
fmt() { awk -v v="$1" 'BEGIN { printf "%.2f", v }'; }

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
	printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$a" "$(fmt "$q")" "$(fmt "$(micro "avx2/$a")")" \
		"$(fmt "$(micro "sse2/$a")")" "$(fmt "$(micro "portable/$a")")" "$(fmt "$s")" "$(fmt "$p")" \
		"$(ratio "$q" "$s")" "$(ratio "$q" "$p")" "$(ratio "$(micro "portable/$a")" "$(micro "sse2/$a")")"
done
echo
echo "quicksort is the kernel the programs choose for this processor; the portable"
echo "kernel is the one every other processor runs; few: 16 distinct values;"
echo "adversary_smallest and adversary_largest: the arrangements that make the"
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
echo "The two link orders, quicksort's best ms in each:"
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

# --- the data file's parse --------------------------------------------------------
for r in 1 2 3; do
	"$readbench" --benchmark_format=csv 2>/dev/null >"$run/read.$r.csv"
done
# parse NAME: the best of the three runs, in ms
parse() { cat "$run"/read.*.csv | awk -F, -v n="\"$1\"" '$1 == n { print $3 }' | sort -g | sed -n 1p; }
echo "The data file's parse, 131071 values read from the page cache, ms (the best of"
echo "three runs):"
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
hyperfine -w 3 -r 40 --export-csv "$run/disk.csv" \
	"$bin/orderdisk < count.txt" "LC_ALL=C sort -n rdata.txt -o out.txt" "$floor disk $sizes < count.txt" >/dev/null 2>&1
cd "$run/gen"
echo 10000000 >count.txt
hyperfine -w 1 -r 10 --export-csv "$run/gen.csv" \
	"$bin/numgen < count.txt" "shuf -r -n 10000000 -i 0-2147483647 > shuf.txt" "$floor gen < count.txt" >/dev/null 2>&1
rm -f rdata.txt shuf.txt
cd "$root"

# command,mean,stddev,median,...: the median of row k, in ms
median() { awk -F, -v k="$2" 'NR == k + 1 { printf "%.1f", $4 * 1000 }' "$1"; }
od=$(median "$run/disk.csv" 1)
sn=$(median "$run/disk.csv" 2)
odf=$(median "$run/disk.csv" 3)
ng=$(median "$run/gen.csv" 1)
sh=$(median "$run/gen.csv" 2)
ngf=$(median "$run/gen.csv" 3)

echo "The programs against the tools a user would run instead, median wall time in ms:"
echo
echo "| task | this system | instead | time | time instead | ratio | floor | ratio to floor |"
echo "|---|---|---|---|---|---|---|---|"
echo "| sort 131071 values from numgen | orderdisk | LC_ALL=C sort -n rdata.txt -o out.txt | $od | $sn | $(ratio "$od" "$sn") | $odf | $(ratio "$od" "$odf") |"
echo "| write 10000000 random values | numgen | shuf -r -n 10000000 -i 0-2147483647 > shuf.txt | $ng | $sh | $(ratio "$ng" "$sh") | $ngf | $(ratio "$ng" "$ngf") |"
echo
echo "floor: bench/floor.cpp, the program's own system calls on as many bytes (reads of"
echo "rdata.txt in the same chunks, stream calls of the same lengths on the same kind of"
echo "stream), with the values drawn for numgen, and no parse, sort or text made."
echo

# --- hardening's cost: the programs built with and without it ----------------------
# The same programs built with ORDER_HARDEN=OFF (no stack protector, no fortified
# calls, no BIND_NOW; RELRO and PIE as the compiler gives them), in
# build/bench-unhardened, and timed in pairs against the hardened ones: a run of
# each in turn, the first of a pair taken by each in turn, the ratio taken pair by
# pair and its median quoted, so that a change in the machine's speed during the
# measurement falls on both.
unhard=$root/build/bench-unhardened
cmake --preset bench -B "$unhard" -DORDER_HARDEN=OFF >/dev/null
cmake --build "$unhard" --target orderdisk numgen >/dev/null
# paired PAIRS PROGRAM: in the current folder, which holds count.txt; prints
# the median ratio of hardened to unhardened wall time and the two medians in ms.
paired() {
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
set -- $(paired 101 orderdisk)
hardod=$1
echo "Hardening's cost: the programs as built (stack protector, fortified calls, PIE,"
echo "full RELRO and BIND_NOW) against the same built with ORDER_HARDEN=OFF, run in"
echo "turn, pair by pair; median wall time in ms and the median of the pairs' ratios:"
echo
echo "| task | pairs | hardened | unhardened | hardened / unhardened |"
echo "|---|---|---|---|---|"
echo "| orderdisk, 131071 values from numgen | 101 | $2 | $3 | $1 |"
echo 10000000 >count.txt
set -- $(paired 41 numgen)
hardng=$1
echo "| numgen, 10000000 values | 41 | $2 | $3 | $1 |"
rm -f rdata.txt
echo
cd "$root"

# --- the Windows programs under wine --------------------------------------------
# When mingw-w64 and wine are here: the Windows build's orderdisk.exe and numgen.exe
# on 131071 values against a program that does nothing, built by the same compiler,
# all under one wine server kept up for the whole measurement, so that what is
# compared is the programs' own time and not wine's start-up of its server.
winrow=
if command -v x86_64-w64-mingw32-g++ >/dev/null && command -v wine >/dev/null &&
	command -v wineserver >/dev/null && command -v wineboot >/dev/null; then
	cmake --preset windows >/dev/null
	cmake --build --preset windows >/dev/null
	wbin=$root/build/windows/bin
	x86_64-w64-mingw32-g++ -O2 -static -o "$run/nothing.exe" "$root/bench/nothing.cpp"
	export WINEPREFIX="$root/build/bench/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
	# The server and the prefix as the Windows tests start and stop them.
	winestep() {
		cmake -DWINESERVER="$(command -v wineserver)" -DWINEBOOT="$(command -v wineboot)" \
			-DSETARCH="$(command -v setarch)" -DPREFIX="$WINEPREFIX" -DSTEP="$1" -P "$root/tests/wine.cmake"
	}
	winestep start
	trap 'winestep stop; rm -rf "$run"' EXIT
	mkdir -p "$run/wine"
	cd "$run/wine"
	echo 131071 >count.txt
	# Without address space randomisation, as the Windows tests run wine: Debian's
	# wine has no preloader, and about one start in two thousand fails otherwise.
	wine="setarch -R wine"
	$wine "$wbin/numgen.exe" <count.txt
	hyperfine -w 3 -r 30 --export-csv "$run/wine.csv" \
		"$wine $run/nothing.exe < count.txt" "$wine $wbin/orderdisk.exe < count.txt" \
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
for k in 100000 1000000 10000000 100000000; do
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
target "quicksort / std::sort, random" "$(ratio "$(micro quicksort/random)" "$(micro std::sort/random)")" 0.6
target "quicksort / plain loop, adversary_smallest" "$(ratio "$(micro quicksort/adversary_smallest)" "$(micro plainloop/adversary_smallest)")" 0.08
target "quicksort / plain loop, adversary_largest" "$(ratio "$(micro quicksort/adversary_largest)" "$(micro plainloop/adversary_largest)")" 0.08
target "quicksort, worse link order / better, any arrangement" "$spread" 1.15
target "portable kernel / SSE2 kernel, random" "$(ratio "$(micro portable/random)" "$(micro sse2/random)")" 1.5
target "portable parse / vector parse, numgen's text" "$(ratio "$(parse portable/numgen)" "$(parse vector/numgen)")" 2
target "orderdisk / sort -n, 131071 values" "$(ratio "$od" "$sn")" 0.12
target "numgen / shuf, 10000000 values" "$(ratio "$ng" "$sh")" 0.2
target "numgen / its floor, 10000000 values" "$(ratio "$ng" "$ngf")" 1.4
if [ -n "$winrow" ]; then
	target "orderdisk.exe / a program that does nothing, under wine" "$winrow" 1.6
fi
target "orderdisk peak memory, MiB" "$(awk -v k="$odpeak" 'BEGIN { printf "%.2f", k / 1024 }')" 2
# The same at every count: the medians from 10^5 to 10^8 values within 128 KiB,
# half the spread between single runs of one count.
target "numgen peak memory, largest less smallest over the counts, KiB" "$((genmax - genmin))" 128
target "hardened / unhardened orderdisk, 131071 values" "$hardod" 1.02
target "hardened / unhardened numgen, 10000000 values" "$hardng" 1.02

# --- FILE: the heading, then the body ------------------------------------------------
exec >&3 3>&-
minutes=$((($(date +%s) - began + 30) / 60))
{
	cat <<EOF
# Benchmarks

One run of \`sh bench/run.sh\`, which writes this file; see CONTRIBUTING.md for what
each figure measures.

The numbers below are from the run of $date at $time UTC on ${model:-an unknown CPU}
$simd, $(nproc) logical CPUs, $(uname -sr); the run took $minutes min. None of
the programs uses more than one CPU.

EOF
	cat "$run/body.md"
} >"$out.new"
mv "$out.new" "$out"
cp "$png" "$(dirname "$out")/scaling.png"
cat "$out"
echo "Written: $out and $(dirname "$out")/scaling.png"
exit "$missed"
