// The percentage a pass shows: a Program operation spends 0 to 50 % writing and 50 to 100 %
// reading back; a plain read or write spans 0 to 100 %.
#pragma once

#include "platform/win32_api.h"

// Which way a pass moves the bytes.
enum class TransferDirection { Read, Write };

enum class ProgressScale {
  Whole,          // a plain read or write
  ProgramHalves,  // the two passes of a Program operation
  Hidden,         // a short read before a sparse write, which shows no progress of its own
};

// done and span in signed arithmetic, division truncating toward zero.
inline int ProgressPercent(ProgressScale scale, TransferDirection direction, WORD current,
                           WORD first, WORD last) {
  const int done = current - first;
  const int span = last - first + 1;
  if (span <= 0) {
    return 0;
  }
  if (scale == ProgressScale::ProgramHalves) {
    return direction == TransferDirection::Read ? done * 50 / span + 50 : done * 50 / span;
  }
  return done * 100 / span;
}
