// The production line's figures: the station's engine (engine::RunStation, as --all and --loop run
// it) in this process, against simulated programmers the benchmark plugs in itself.
#pragma once

#include <string>
#include <vector>

namespace bench {

// Milliseconds of each round, -1 for a round that failed.
struct StationSamples {
  std::vector<double> values;
  double Median() const;
  double Minimum() const;
};

struct GangComparison {
  StationSamples one;   // one programmer
  StationSamples four;  // four at once
  double Ratio() const;
};

struct StationPartComparison {
  StationSamples bare;     // the image alone
  StationSamples station;  // with a serial number, its store and the records
  double Ratio() const;
};

// Program `image` (0x000-0x3FF) on one programmer at 1 ms per report each way, with a 4-byte
// serial number at 0x7F0 from a pool in a SQLite store (the part's record kept there and in a
// records file), then bare, alternately for `rounds` rounds.
StationPartComparison CompareStationPart(const std::string& image, int rounds);

// Program `image` (0x000-0x3FF) with --all on one programmer, then on four at once, each at 1 ms
// per report each way, alternately for `rounds` rounds.
GangComparison CompareGang(const std::string& image, int rounds);

// A --loop on one port: from each part's registration on the bus to the first command report
// reaching it, over `plugs` parts plugged 20 ms after the previous one was pulled.
StationSamples TimePlugToFirstRequest(const std::string& image, int plugs);

}  // namespace bench
