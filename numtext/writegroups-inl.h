// The writer's group form, written once over a form's vector primitives and compiled
// once for each: writegroups.cpp includes this file inside the namespace of each form
// (SSE2, AVX2), the AVX2 one inside the target region of its instructions. No
// include guard, for that reason.
//
// What it needs from the file that includes it:
//   vec                   a vector of 16-bit lanes (or 32-bit, or 64-bit ones), on
//                         which &, | and ^ work bitwise
//   pergroup              values a group, one to each 16-bit lane of a vec: 8 or 16
//   halves                16-byte halves of a vec: 1 or 2; the lane operations below
//                         work within each half, as x86's do
//   load(v, &lo, &hi)     the pergroup values from v on as two vecs of 32-bit lanes, so
//                         arranged that pack32(lo, hi) puts value i in 16-bit lane i
//   splat16(x), splat32(x)
//                         x in every 16-bit or 32-bit lane
//   add16, sub16, sub32   lane by lane, modulo 2^16 or 2^32
//   mul16lo, mul16hi      the low and the high 16 bits of the unsigned products
//   gt16                  -1 where a > b (signed 16-bit), 0 elsewhere
//   shr16<k>, shl16<k>, shr32<k>, shl32<k>, sar32<k>, shr64<k>, shl64<k>
//                         lane shifts, logical (shr, shl) or arithmetic (sar)
//   mul32(a, b)           the 64-bit products of the unsigned low 32 bits of each
//                         64-bit lane
//   pack32(lo, hi)        the 32-bit lanes of lo then hi in 16-bit lanes, with signed
//                         saturation, in each half
//   zip16lo/hi, zip32lo/hi, zip64lo/hi
//                         the lanes of the low (or high) halves of two vecs in turn,
//                         in each half
//   shlbytes<k>(x)        each half moved up by k bytes, zeros shifted in
//   half<h>(x)            half h of x, as 16 bytes
//   storelengths(p, x)    the 16-bit lanes of x stored at p
//   storeline(p, x)       the 16 bytes x stored at p
// and from writegroups.cpp: portablelines.
//
// Why the lines are those of format, in steps; the test of every 32-bit value
// checks it too.
// 1. m = (v ^ s) - s, s = -1 for a negative v and 0 otherwise, is |v| modulo 2^32:
//    2^31 for -2^31, which mul32 takes as unsigned.
// 2. q = m / 10^4 (rounded down, as every quotient here) is m * C >> 45 with
//    C = 3518437209 = 2^45 / 10^4 + e, e < 0.12: the error m * e / 2^45 is below
//    2^31 * 0.12 / 2^45 < 10^-5, and m / 10^4 is at least 10^-4 below the next whole
//    number, so that the quotient stays the same. m * C < 2^63.
// 3. t = m / 10^8 = q / 10^4 = (q / 16) / 625, and q / 16 <= 13421 fits a 16-bit
//    lane: (q / 16) * 6711 >> 22, 6711 = 2^22 / 625 + e, e < 0.12, an error below
//    13421 * 0.12 / 2^22 < 1 / 625. t <= 21.
// 4. a = q - 10^4 t and b = m - 10^4 q are below 10^4 and so below 2^16: taken
//    modulo 2^16 from the low 16 bits of q and m, they are exact.
// 5. x / 100 for x <= 9999 is x * 5243 >> 19 (5243 = 2^19 / 100 + e, e < 0.12: an
//    error below 9999 * 0.12 / 2^19 < 1 / 100), and p / 10 for p <= 99 is
//    p * 6554 >> 16 (6554 = 2^16 / 10 + e, e < 0.4, an error below 1 / 10).
// 6. The ten digits of m, from the top, are the pairs t, a / 100, a % 100, b / 100,
//    b % 100; the pair p is the 16-bit word of its two characters, the tens first
//    in memory: ('0' + p / 10) + 256 * ('0' + p % 10) = 256 p + 0x3030 - 2559 (p / 10).
// 7. The digits of m, d: 1, plus 4 if m >= 10^4 (q > 0, that is a > 0 or t > 0),
//    plus 4 more if m >= 10^8 (t > 0), plus how many of 10, 100, 1000 the leading
//    group is at least: t if t > 0, else a if a > 0, else b. The line takes d + 1
//    bytes, and one more for a minus sign.
// 8. Each value's line is made in one vec half: the words of step 6 at bytes 4 to 13,
//    '\n' at 14, then moved up by one byte so that its ten digits end at byte 14 and
//    the line end is byte 15. The 16 bytes are stored to end at the line's end; the
//    d digits at the end of them, after 10 - d leading zeros, are the line. A '-'
//    goes just before the digits, always: in a line that has no sign it falls on the
//    bytes before the line, as do the leading zeros and the bytes before them.
// 9. The lines are made from the last value back to the first, each ending where
//    the one after it begins, so that the 16 - (d + 1) bytes that a line's store
//    puts before its text, and its '-', are overwritten by the line before, or lie
//    before the batch's text: at most 14 bytes, before the line "0\n" (textpad).

static_assert(pergroup == 8 * halves, "a group is one value to each 16-bit lane");

// m / 10^4 in each 32-bit lane, for m <= 2^31 (step 2): the even lanes' products
// shifted down into their lanes, the odd lanes' into theirs.
static inline vec quotient(vec m)
{
	const vec c = splat32(int32_t(3518437209u));
	vec even = shr64<45>(mul32(m, c));
	vec odd = shl64<32>(shr64<45>(mul32(shr64<32>(m), c)));
	return even | odd;
}

// The low 16 bits of each 32-bit lane of lo, then of hi, in 16-bit lanes.
static inline vec low16(vec lo, vec hi)
{
	return pack32(sar32<16>(shl32<16>(lo)), sar32<16>(shl32<16>(hi)));
}

// The factors of the 16-bit multiplications, in every lane. GCC turns a
// multiplication by 100 or 2559 into a chain of shifts and adds, four instructions
// where the multiply is one: these come through opaque, which hides their values.
struct factors {
	vec f100, f2559, f10000;
};

static inline vec opaque(vec x)
{
	// Kept on one line: clang-format breaks an asm statement at each colon.
	// clang-format off
	asm("" : "+x"(x));
	// clang-format on
	return x;
}

// The two characters of each pair p (0 to 99) in its 16-bit lane (step 6).
static inline vec pairchars(vec p, const factors& k)
{
	vec tens = mul16hi(p, splat16(6554));
	return add16(sub16(shl16<8>(p), mul16lo(tens, k.f2559)), splat16(0x3030));
}

// x / 100 and x % 100 for each x of 0 to 9999 (step 5).
static inline void hundreds(vec x, vec* hi, vec* lo, const factors& k)
{
	*hi = shr16<3>(mul16hi(x, splat16(5243)));
	*lo = sub16(x, mul16lo(*hi, k.f100));
}

// Stores the lines of the values of half h, the last first, each ending where the
// one after it begins, from e back; at[j] is where value j's '-' goes from the end of
// its line (step 8), all[j] its length with the sign (step 7). Returns where the
// first line begins.
template <int h>
static inline char* putlines(char* e, const vec* r, const int16_t* at, const uint16_t* all)
{
	for (int i = 7; i >= 0; i--) {
		int j = 8 * h + i;
		storeline(e - 16, half<h>(r[i]));
		e[at[j]] = '-';
		e -= all[j];
	}
	return e;
}

// The lines of the pergroup values from v on, ending at e; returns where they begin.
static inline char* group(char* e, const int32_t* v, const factors& k)
{
	vec lo, hi;
	load(v, &lo, &hi);
	vec slo = sar32<31>(lo), shi = sar32<31>(hi);
	vec mlo = sub32(lo ^ slo, slo), mhi = sub32(hi ^ shi, shi);  // step 1
	vec qlo = quotient(mlo), qhi = quotient(mhi);
	vec m = low16(mlo, mhi), q = low16(qlo, qhi);
	vec t = shr16<6>(mul16hi(pack32(shr32<4>(qlo), shr32<4>(qhi)), splat16(6711)));  // step 3
	vec a = sub16(q, mul16lo(t, k.f10000));
	vec b = sub16(m, mul16lo(q, k.f10000));
	vec a1, a2, b1, b2;
	hundreds(a, &a1, &a2, k);
	hundreds(b, &b1, &b2, k);

	// Step 7: the leading group and the digits before it, lane by lane.
	vec zero = splat16(0), four = splat16(4);
	vec tgt = gt16(t, zero), agt = gt16(a, zero);
	vec lead = b ^ ((a ^ b) & agt);
	lead = lead ^ ((t ^ lead) & tgt);
	vec len = add16(add16(tgt & four, (tgt | agt) & four), splat16(2));
	len = sub16(sub16(sub16(len, gt16(lead, splat16(9))), gt16(lead, splat16(99))), gt16(lead, splat16(999)));
	alignas(32) int16_t at[pergroup];
	alignas(32) uint16_t all[pergroup];
	storelengths(at, sub16(splat16(-1), len));
	storelengths(all, sub16(len, pack32(slo, shi)));
	// Read back from memory, one load each, rather than by the two extractions from
	// the registers that GCC makes of them, two instructions each, which cost more
	// than the loads (doc/tuning.md).
	// clang-format off
	asm("" : : "r"(at), "r"(all) : "memory");
	// clang-format on

	// Step 8: the words 2 to 7 of each value's line, transposed so that value i's
	// are in r[i] (in each half). Words 0 and 1 take a copy of 2 and 3: they lie
	// before the line.
	vec w2 = pairchars(t, k), w3 = pairchars(a1, k), w4 = pairchars(a2, k);
	vec w5 = pairchars(b1, k), w6 = pairchars(b2, k), w7 = splat16('\n');
	vec s23l = zip16lo(w2, w3), s23h = zip16hi(w2, w3);
	vec s45l = zip16lo(w4, w5), s45h = zip16hi(w4, w5);
	vec s67l = zip16lo(w6, w7), s67h = zip16hi(w6, w7);
	vec r[8];
	vec f0 = zip32lo(s23l, s23l), g0 = zip32lo(s45l, s67l);
	vec f1 = zip32hi(s23l, s23l), g1 = zip32hi(s45l, s67l);
	vec f2 = zip32lo(s23h, s23h), g2 = zip32lo(s45h, s67h);
	vec f3 = zip32hi(s23h, s23h), g3 = zip32hi(s45h, s67h);
	r[0] = shlbytes<1>(zip64lo(f0, g0));
	r[1] = shlbytes<1>(zip64hi(f0, g0));
	r[2] = shlbytes<1>(zip64lo(f1, g1));
	r[3] = shlbytes<1>(zip64hi(f1, g1));
	r[4] = shlbytes<1>(zip64lo(f2, g2));
	r[5] = shlbytes<1>(zip64hi(f2, g2));
	r[6] = shlbytes<1>(zip64lo(f3, g3));
	r[7] = shlbytes<1>(zip64hi(f3, g3));

	if (halves == 2)
		e = putlines<1>(e, r, at, all);
	return putlines<0>(e, r, at, all);
}

// The group form: whole groups from the end of the batch back, then the first
// k % pergroup values, which fill no group, by the portable form. It starts at 64
// bytes, so that its loop falls on the same fetch blocks whatever code the linker
// puts before it: 32 bytes on made numgen some 3 % slower (doc/tuning.md).
__attribute__((aligned(64))) static char* lines(char* end, const int32_t* v, int32_t k)
{
	const factors f = {opaque(splat16(100)), opaque(splat16(2559)), opaque(splat16(10000))};
	char* e = end;
	int32_t j = k;
	for (; j >= pergroup; j -= pergroup)
		e = group(e, v + j - pergroup, f);
	return portablelines(e, v, j);
}
