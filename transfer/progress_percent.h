// The percentage a pass shows: a Program operation spends 0 to 50 % writing and 50 to 100 %
// reading back; a plain read or write spans 0 to 100 %.
#pragma once

#include "app/resource.h"
#include "platform/win32_api.h"

// done and span in signed arithmetic, division truncating toward zero.
inline int ProgressPercent(int progressId, int direction, WORD current, WORD first, WORD last) {
  const int done = current - first;
  const int span = last - first + 1;
  if (span <= 0) {
    return 0;
  }
  if (progressId == IDC_PROGRAM_EEPROM) {
    return direction == 0 ? done * 50 / span + 50 : done * 50 / span;
  }
  return done * 100 / span;
}
