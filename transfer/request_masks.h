// The requests of a pass that a sparse image touches. Requests are counted from the range's first
// address, MAX_CHUNK_BYTES each, as the worker sends them.
#pragma once

#include "platform/win32_api.h"

// Marks in `wanted` (2048 flags by address) the bytes of every request of [first, last] that
// holds both bytes `named` marks and bytes it does not: the requests whose unnamed bytes must be
// read from the part before they are written. Returns whether there is any.
bool MarkPartlyNamedRequests(const BYTE* named, WORD first, WORD last, BYTE* wanted);

// The requests of [first, last] that hold at least one byte `named` marks.
int RequestsWithNamedBytes(const BYTE* named, WORD first, WORD last);

// The bytes of [first, last] that `named` marks.
int CountNamedBytes(const BYTE* named, WORD first, WORD last);
