// The C library's pseudo-random generator, many values at a time: the values of
// srand(seed) and then rand() a value, in the same order.
#pragma once

#include <cstdint>

// Starts the sequence that srand(seed) starts.
void seedrand(unsigned seed);

// The next k values of the sequence into v[0], ..., v[k - 1].
void drawrand(int32_t* v, int32_t k);
