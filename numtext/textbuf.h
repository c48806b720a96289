// Inside the number text module: the one large buffer that reading and writing
// share, and the slack around its chunks that the vector parse's loads and the
// writer's stores reach into.
#pragma once

#include "numtext.h"

// Bytes of slack before and after the chunks in the shared buffer: the vector parse
// loads the 16 bytes that end at a number's last digit, which may begin before the
// chunk, and the writer's group forms store each line as the 16 bytes that end at its
// line end: up to 14 bytes before the batch's first line, when that is "0\n" (the
// portable form writes up to three).
constexpr size_t textpad = 16;
static_assert(textpad >= 16 - 2, "a line's store of 16 bytes, ending after its two bytes or more");

// The module's one large buffer, for the run (read.cpp): the data file's chunks while
// it is read, then the text of each batch of writenums. No program reads and writes
// at once. textbuf + textpad is where a chunk starts.
extern char textbuf[textpad + readsize + textpad];

static_assert(size_t(writebatch) * linemax <= readsize, "a batch's text must fit the buffer");
