#include "draw.h"

#include <cstdlib>

#if defined(__GLIBC__)
// rand() takes a lock for every value. random_r on a state of its own gives the same
// sequence without one: srand seeds the library's default state, which is
// initstate_r's 128-byte kind (TYPE_3), and rand() is random() on it.
static int32_t state[32];  // 128 bytes, aligned for the words the generator keeps
static random_data gen;    // zero before its first initstate_r, as glibc needs

void seedrand(unsigned seed) { initstate_r(seed, reinterpret_cast<char*>(state), sizeof state, &gen); }

void drawrand(int32_t* v, int32_t k)
{
	for (int32_t j = 0; j < k; j++)
		random_r(&gen, &v[j]);
}
#else
// Other libraries, Windows' among them, offer their sequence only through rand().
void seedrand(unsigned seed) { srand(seed); }

void drawrand(int32_t* v, int32_t k)
{
	for (int32_t j = 0; j < k; j++)
		v[j] = rand();
}
#endif
