/*
 * Prints what the station's store holds: its part records as CSV with a header or as JSON Lines,
 * or one summary line for each counter pool. RunStoreCommand opens the store through a PartStation
 * without allowing it to be created, then reads and prints. A store that cannot be read gives a
 * message and the refused status.
 */
#include "cli/store_commands.h"

#include <string>
#include <vector>

#include "engine/exit_status.h"
#include "cli/text_output.h"
#include "engine/part_station.h"
#include "station/record_format.h"

namespace cli {
namespace {

// Every read failure ends the same way: the store's path and the error on err, and the refused
// exit status.
int Unreadable(const engine::PartStation& station, const std::string& error, FILE* err) {
  std::fprintf(err, "dorvane-cli: cannot read the station database '%s': %s\n",
               station.Path().c_str(), error.c_str());
  return engine::kExitRefused;
}

int PrintRecords(const job::Options& options, engine::PartStation& station, FILE* out, FILE* err) {
  std::vector<station::PartRecord> records;
  std::string error;
  if (!station.Store().Records(options.station.since.value_or(""), records, error)) {
    return Unreadable(station, error, err);
  }
  const bool json = options.station.recordsFormat == job::RecordsFormat::JsonLines;
  // CSV gets its header even when there are no records; JSON Lines has no header, so an empty
  // store prints nothing.
  if (!json) std::fprintf(out, "%s\n", station::CsvHeader().c_str());
  for (const station::PartRecord& record : records) {
    const std::string line = json ? station::JsonLine(record) : station::CsvLine(record);
    std::fprintf(out, "%s\n", line.c_str());
  }
  return engine::kExitCompleted;
}

// `next`: the next number or value as printed; empty when the pool is exhausted.
std::string PoolLine(const station::PoolSummary& s, const std::string& next) {
  // For example, 12 used, 1 free again, 0 retired, 2 pending and next 37 end the line "; next 37;
  // used 12, free again 1, retired 0, pending 2".
  const station::CounterPool& pool = s.pool;
  return pool.name + ": " + engine::PoolParameters(pool, s.list) + "; next " +
         (next.empty() ? std::string("none (exhausted)") : next) + "; used " +
         std::to_string(s.used) + ", free again " + std::to_string(s.freeAgain) + ", retired " +
         std::to_string(s.retired) + ", pending " + std::to_string(s.pending);
}

int PrintPools(const job::Options& options, engine::PartStation& station, FILE* out, FILE* err) {
  std::vector<station::PoolSummary> pools;
  std::string error;
  if (!station.Store().Pools(options.station.poolFilter, pools, error)) {
    return Unreadable(station, error, err);
  }
  // An empty result is an error only when a pool was named; with no filter, a store without pools
  // prints nothing and completes.
  if (pools.empty() && options.station.poolFilter) {
    std::fprintf(err, "dorvane-cli: there is no pool '%s' in '%s'\n",
                 options.station.poolFilter->c_str(), station.Path().c_str());
    return engine::kExitUsage;
  }
  for (const station::PoolSummary& pool : pools) {
    std::string next;
    // A list pool's next is a position in its list: the value stored there is printed with its
    // 1-based number, so position 4 shows as "(value 5)". Other pools print the number itself, and
    // with no next the line says exhausted.
    if (pool.next && pool.list) {
      const auto value = station.Store().ListValue(pool.pool.name, *pool.next, error);
      // A list value that cannot be read stops the listing at this pool, after the lines already
      // printed.
      if (!value) return Unreadable(station, error, err);
      next = station::SerialText({std::nullopt, *value}) + " (value " +
             std::to_string(*pool.next + 1) + ")";
    } else if (pool.next) {
      next = std::to_string(*pool.next);
    }
    std::fprintf(out, "%s\n", PoolLine(pool, next).c_str());
  }
  return engine::kExitCompleted;
}

}  // namespace

int RunStoreCommand(const job::Options& options, FILE* out, FILE* err) {
  engine::PartStation station(options);
  // The station reports through a quiet text output with no JSON events, so opening the store
  // prints only its own failures.
  ProgressDisplay none(err, ProgressDisplay::Style::Quiet);
  JsonEvents noEvents;
  TextOutput text(none, noEvents, out, err);
  engine::OperationReport report;
  engine::RunOutput notes(text, report);
  // Showing the store never creates one.
  if (const int refused = station.Open(notes, false); refused != 0) return refused;
  return options.operation == job::Operation::Records ? PrintRecords(options, station, out, err)
                                                 : PrintPools(options, station, out, err);
}

}  // namespace cli
