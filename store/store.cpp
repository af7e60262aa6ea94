/*
 * Turns a settlement into the word stored for it, and builds the messages that explain why a store
 * of another schema version is refused or not read as it is.
 */
#include "store/store.h"

namespace station {

const char* SettlementName(Settlement settlement) {
  switch (settlement) {
    case Settlement::Used:
      return "used";
    case Settlement::Free:
      return "free";
    case Settlement::Retired:
      return "retired";
  }
  // Reached only by a value outside the three settlements, such as one cast from an integer; it
  // reads as retired.
  return "retired";
}

std::string NewerSchemaText(int found, int known) {
  return "has schema version " + std::to_string(found) + ", newer than this dorvane-cli knows (" +
         std::to_string(known) + "); use a newer dorvane-cli";
}

std::string OlderSchemaText(int found, int known) {
  return "has schema version " + std::to_string(found) + ", older than this dorvane-cli's (" +
         std::to_string(known) + "); the next part programmed with it upgrades it";
}

}  // namespace station
