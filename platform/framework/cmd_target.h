// The root of every class that takes messages through a message map.
#pragma once

#include "platform/framework/message_map.h"

class CCmdTarget {
 public:
  CCmdTarget() = default;
  virtual ~CCmdTarget() = default;
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;

  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;

  // Runs the first entry for the message, searching this class's map before its bases'.
  // False when no map has one.
  bool DispatchToMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
};

// Whether a map entry takes the message.
bool MessageMapEntryMatches(const AFX_MSGMAP_ENTRY& entry, UINT message, WPARAM wParam);
