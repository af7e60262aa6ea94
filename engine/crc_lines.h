// The CRC-32 lines after read, verify and program: the image file's bytes, then the part's as
// read back: the file's over its own range, the part's over the range compared (which holds a
// serial field outside the file's).
#pragma once

#include "engine/own_operations.h"

namespace engine {

// "CRC-32 0x1A2B3C4D over 0x000-0x3FF of the image file" (verify, program) and "... of the
// part" (read, and verify and program after their read-back), in that order; nothing when the
// operation ended before it had the part's bytes. For a sparse image both cover the bytes the
// file names, in address order.
void TellCrcLines(const Run& run);

}  // namespace engine
