/*
 * Finds and runs message-map handlers. DispatchToMessageMap starts at the object's most derived
 * map and follows each map's base until a null base ends the walk. Within a map, entries end at
 * the first null handler.
 */
#include "platform/framework/cmd_target.h"

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The root map's single zeroed entry makes it match nothing, and its null base ends every walk.
  static const AFX_MSGMAP_ENTRY noEntries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP rootMap = {nullptr, &noEntries[0]};
  return &rootMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

bool MessageMapEntryMatches(const AFX_MSGMAP_ENTRY& entry, UINT message, WPARAM wParam) {
  if (entry.nMessage != message) return false;
  // Other messages match on their number alone. A command must also carry the entry's notification
  // code in its high word and an id within nID..nLastID.
  if (message != WM_COMMAND) return true;
  // Control ids travel as 16 bits, so an id of -1 arrives as 0xFFFF.
  const WORD id = LOWORD(wParam);
  return HIWORD(wParam) == entry.nCode && id >= static_cast<WORD>(entry.nID) &&
         id <= static_cast<WORD>(entry.nLastID);
}

bool CCmdTarget::DispatchToMessageMap(UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT* result) {
  for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
       map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn != nullptr; ++entry) {
      if (MessageMapEntryMatches(*entry, message, wParam)) {
        *result = entry->pfn(this, wParam, lParam);
        return true;
      }
    }
  }
  return false;
}
