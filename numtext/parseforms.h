// The forms of the vector parse, one for each kind of processor, with the same
// results on all: the portable one in the vector types that GCC and clang share,
// and on x86-64 one in SSE2, which every such processor has, and one in AVX-512
// (BW), which read.cpp chooses where the processor runs it. read.cpp alone includes
// this file, which needs nothing from it; the window walk (walk-inl.h) takes a form
// as a template parameter, and says why its results are those of the "%d" rules.
//
// A form that is a template parameter is inlined into the walk, with no call
// through a pointer for each window; so a form that needs a test of the processor,
// the AVX-512 one, has a whole walk of its own compiled in its target region, and
// read.cpp chooses among the walks at the first call, as the sort core chooses its
// kernels (cpu.h).
//
// What the walk needs from each form, a struct of static functions:
//   classify(w)        the masks (classes) of the 64 bytes from w on: the digits at
//                      least, and whether the window is white space and digits alone
//   rest(w, m)         the masks that classify may have left out (white space and
//                      signs), which only a window of other bytes needs
//   digitvalue(e, nd)  the value of the nd digits (1 to 15) that end at e - 1; it
//                      may load the 16 bytes that end there
// and, for their own use, the portable and the SSE2 form have
//   load(p)            the 16 bytes from p on, at any alignment, as a vector
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__)
#include "cpu/cpu.h"

#include <immintrin.h>
#endif

// Bit i of each mask is set where byte i of the window is one of the six white-space
// bytes, a digit, a sign, a minus sign.
// simple: whether the window holds white space and digits alone.
struct classes {
	uint64_t space, digit, sign, minus;
	bool simple;
};

// The portable form. The window is classified 16 bytes at a time in the vector
// types that GCC and clang share (compiled to SSE2 on x86-64, to NEON on aarch64),
// which is faster than classifying it in 64-bit words alone (doc/tuning.md), each
// compare's lanes then gathered into 16 bits of the mask, byte i of the window into
// bit i, on either byte order. The digits are converted in 64-bit words made from
// the bytes in the text's order, the first in the lowest byte.
struct portableparse {
	static constexpr uint64_t ones = 0x0101010101010101u;

	// The 8 bytes from p on, p[0] in the lowest byte: one load where that is the
	// processor's byte order, byte by byte elsewhere.
	static uint64_t word(const char* p)
	{
		uint64_t x = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
		memcpy(&x, p, 8);
#else
		for (int i = 0; i < 8; i++)
			x |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
#endif
		return x;
	}

	// 16 bytes in the vector form that GCC and clang share, compared lane by lane.
	typedef unsigned char bytes16 __attribute__((vector_size(16)));

	static bytes16 load(const char* p)
	{
		bytes16 x;
		memcpy(&x, p, 16);
		return x;
	}

	static bytes16 splat(unsigned char c) { return bytes16{} + c; }

	// The 16 bits of a compare's lanes of all ones or zeros, lane i in bit i: the
	// lanes as two words, the lowest bit of each byte gathered by lanebits.
	template <class Lanes>
	static uint64_t bits16(Lanes t)
	{
		uint64_t w[2];
		memcpy(w, &t, 16);
		return lanebits(w[0] & ones) | lanebits(w[1] & ones) << 8;
	}

	// Bit i from the lowest bit of the i-th byte in memory of w, the others 0: each
	// bit is multiplied into bit 56 + i, and no two products meet.
	static uint64_t lanebits(uint64_t w)
	{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
		return (w * 0x0102040810204080u) >> 56;
#else
		return (w * 0x8040201008040201u) >> 56;
#endif
	}

	// The digits, and whether the window is white space and digits alone; the
	// rest waits for rest, which the text that numgen writes never needs.
	static classes classify(const char* w)
	{
		classes m = {0, 0, 0, 0, false};
		bytes16 simple = splat(0xff);
		for (int j = 0; j < 4; j++) {
			bytes16 x = load(w + 16 * j);
			auto digit = bytes16(x - splat('0')) < 10;
			simple &= bytes16(digit | (bytes16(x - splat('\t')) < 5) | (x == ' '));
			m.digit |= bits16(digit) << (16 * j);
		}
		uint64_t all[2];
		memcpy(all, &simple, 16);
		m.simple = (all[0] & all[1]) == ~uint64_t(0);
		return m;
	}

	// The white space and the signs.
	static void rest(const char* w, classes& m)
	{
		for (int j = 0; j < 4; j++) {
			bytes16 x = load(w + 16 * j);
			m.space |= bits16((bytes16(x - splat('\t')) < 5) | (x == ' ')) << (16 * j);
			m.sign |= bits16((x == '-') | (x == '+')) << (16 * j);
			m.minus |= bits16(x == '-') << (16 * j);
		}
	}

	// The value of a word of eight digit values, the first in the lowest byte:
	// neighbours joined into pairs, pairs into fours, fours into the eight.
	static uint64_t eight(uint64_t x)
	{
		x = x * 10 + (x >> 8);
		x = ((x & 0x000000ff000000ffu) * (100 + (uint64_t(1000000) << 32)) +
		     ((x >> 16) & 0x000000ff000000ffu) * (1 + (uint64_t(10000) << 32))) >>
		    32;
		return uint32_t(x);
	}

	// The value of the nd digits (1 to 15) that end at e - 1: the 16 bytes ending
	// there as two words, the bytes before the run masked off, and of each digit
	// its low four bits, which are its value. The masks are made without branches,
	// which the mixed lengths of random values would mispredict.
	static uint64_t digitvalue(const char* e, unsigned nd)
	{
		assert(nd >= 1 && nd <= 15);
		const uint64_t nibbles = 0x0f0f0f0f0f0f0f0fu;
		unsigned inlast = nd < 8 ? nd : 8;  // 1 to 8 digits in the last word
		unsigned infirst = nd - inlast;     // 0 to 7 in the one before
		uint64_t last = word(e - 8) & nibbles & ~uint64_t(0) << (8 * (8 - inlast));
		uint64_t first = word(e - 16) & nibbles & ~(~uint64_t(0) >> (8 * infirst));
		return eight(first) * 100000000u + eight(last);
	}
};

#if defined(__x86_64__)

// tails.c[k]: the mask of the last k of 16 bytes.
struct tailtable {
	unsigned char c[16][16];
	constexpr tailtable() : c()
	{
		for (int k = 0; k < 16; k++)
			for (int i = 16 - k; i < 16; i++)
				c[k][i] = 0xff;
	}
};
constexpr tailtable tails;

// The SSE2 form: 16 bytes a compare. Bytes are compared unsigned after a shift to
// the start of their range.
struct sse2parse {
	static __m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

	static classes classify(const char* w)
	{
		classes m = {0, 0, 0, 0, false};
		for (int j = 0; j < 4; j++) {
			__m128i x = load(w + 16 * j);
			__m128i t = _mm_sub_epi8(x, _mm_set1_epi8('\t'));
			__m128i space = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(4)), t),
			                             _mm_cmpeq_epi8(x, _mm_set1_epi8(' ')));
			__m128i u = _mm_sub_epi8(x, _mm_set1_epi8('0'));
			__m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(u, _mm_set1_epi8(9)), u);
			__m128i minus = _mm_cmpeq_epi8(x, _mm_set1_epi8('-'));
			__m128i sign = _mm_or_si128(minus, _mm_cmpeq_epi8(x, _mm_set1_epi8('+')));
			m.space |= uint64_t(unsigned(_mm_movemask_epi8(space))) << (16 * j);
			m.digit |= uint64_t(unsigned(_mm_movemask_epi8(digit))) << (16 * j);
			m.sign |= uint64_t(unsigned(_mm_movemask_epi8(sign))) << (16 * j);
			m.minus |= uint64_t(unsigned(_mm_movemask_epi8(minus))) << (16 * j);
		}
		m.simple = (m.space | m.digit) == ~uint64_t(0);
		return m;
	}

	// classify has found them all already.
	static void rest(const char*, classes&) {}

	// The value of the nd digits (1 to 15) that end at e - 1: the 16 bytes ending
	// there, less '0', the bytes before the run masked off; then pairs, fours and
	// eights of digits joined by pmaddwd, whose products stay within 32 bits.
	static uint64_t digitvalue(const char* e, unsigned nd)
	{
		assert(nd >= 1 && nd <= 15);
		__m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tails.c[nd]));
		__m128i x = _mm_and_si128(_mm_sub_epi8(load(e - 16), _mm_set1_epi8('0')), mask);
		__m128i zero = _mm_setzero_si128();
		__m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(x, zero), _mm_set_epi16(1, 10, 1, 10, 1, 10, 1, 10));
		__m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), _mm_set_epi16(1, 10, 1, 10, 1, 10, 1, 10));
		__m128i fours = _mm_madd_epi16(_mm_packs_epi32(lo, hi), _mm_set_epi16(1, 100, 1, 100, 1, 100, 1, 100));
		__m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set_epi16(1, 10000, 1, 10000, 1, 10000, 1, 10000));
		uint32_t top = uint32_t(_mm_cvtsi128_si32(eights));
		uint32_t low = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
		return uint64_t(top) * 100000000u + low;
	}
};

// The AVX-512 form: the whole window in one register, each class one compare or
// two straight into a mask, with no gathering of bits. The digits are converted as
// SSE2's are.
AVX512_BEGIN
struct avx512parse : sse2parse {
	static classes classify(const char* w)
	{
		__m512i x = _mm512_loadu_si512(w);
		__mmask64 space = _mm512_cmple_epu8_mask(_mm512_sub_epi8(x, _mm512_set1_epi8('\t')), _mm512_set1_epi8(4)) |
		                  _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(' '));
		__mmask64 digit = _mm512_cmple_epu8_mask(_mm512_sub_epi8(x, _mm512_set1_epi8('0')), _mm512_set1_epi8(9));
		__mmask64 minus = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('-'));
		__mmask64 sign = minus | _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('+'));
		classes m = {space, digit, sign, minus, (space | digit) == ~uint64_t(0)};
		return m;
	}
};
AVX512_END

#endif
