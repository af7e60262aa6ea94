/*
 * Steps through a range in requests of MAX_CHUNK_BYTES from its first address and looks at the
 * by-address flags for each request. It can mark the partly flagged requests, count the requests
 * with any flag, or count the flagged bytes. The arrays are indexed by absolute address.
 */
#include "transfer/request_masks.h"

#include <algorithm>

#include "transfer/reports.h"

namespace {

// Calls visit(start, count) for each request of [first, last].
template <typename Visit>
void ForEachRequest(WORD first, WORD last, Visit visit) {
  for (int start = first; start <= last; start += static_cast<int>(MAX_CHUNK_BYTES)) {
    // The last request is cut short: first 0 and last 40 visit (0,16), (16,16) and (32,9).
    visit(start, std::min<int>(last - start + 1, static_cast<int>(MAX_CHUNK_BYTES)));
  }
}

}  // namespace

bool MarkPartlyNamedRequests(const BYTE* named, WORD first, WORD last, BYTE* wanted) {
  bool any = false;
  ForEachRequest(first, last, [&](int start, int count) {
    const int inRequest = static_cast<int>(std::count_if(
        named + start, named + start + count, [](BYTE flag) { return flag != 0; }));
    // A request with no named byte, or with only named bytes, needs no read before it is written.
    if (inRequest == 0 || inRequest == count) return;
    std::fill(wanted + start, wanted + start + count, 1);
    any = true;
  });
  return any;
}

int RequestsWithNamedBytes(const BYTE* named, WORD first, WORD last) {
  int requests = 0;
  ForEachRequest(first, last, [&](int start, int count) {
    if (std::any_of(named + start, named + start + count, [](BYTE flag) { return flag != 0; })) {
      ++requests;
    }
  });
  return requests;
}

int CountNamedBytes(const BYTE* named, WORD first, WORD last) {
  // An empty range counts nothing.
  if (first > last) return 0;
  return static_cast<int>(
      std::count_if(named + first, named + last + 1, [](BYTE flag) { return flag != 0; }));
}
