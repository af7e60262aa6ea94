// A long run of the production loop, as an operator's command runs it: dorvane-cli --loop on four
// simulated ports at no delay, parts plugged one after another, a fault on every 7th part in
// turn (unplugged mid-pass, silent until --timeout, write-protected, a reply of the wrong
// length), serial numbers from a SQLite store and a records file. The process is sampled after
// every part's result line; at the end the store, the records and the folders are checked.
//   ./build/default/bench/dorvane-soak [--parts N] [--keep]    (default 10000 parts)
// Parts are plugged 50 ms after the last was pulled (the default), so that the samples after a
// part see its port before the next part begins.
// Not a test: it takes minutes. Its status is 0 when every check holds.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_process.h"
#include "bench/part_samples.h"
#include "bench/process_sample.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr unsigned kPorts = 4;
constexpr unsigned kFaultEvery = 7;
constexpr unsigned kSettledPart = 500;  // memory is compared from this part on
constexpr long kGrowthLimitKiB = 1024;
constexpr std::chrono::seconds kSilenceLimit{60};
// The most parts between two moments with none in progress: 500, or a tenth of the run.
constexpr std::size_t kGap = 500;

std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
    fields.push_back(line.substr(start, comma - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

// The records' CSV lines, header left out: column name to position from the header.
struct Records {
  std::map<std::string, std::size_t> column;
  std::vector<std::vector<std::string>> rows;
};

Records ParseRecords(const std::vector<std::string>& lines) {
  Records records;
  if (lines.empty()) return records;
  const std::vector<std::string> header = CsvFields(lines.front());
  for (std::size_t i = 0; i < header.size(); ++i) records.column[header[i]] = i;
  for (std::size_t i = 1; i < lines.size(); ++i) records.rows.push_back(CsvFields(lines[i]));
  return records;
}

std::vector<std::string> FilesUnder(const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_directory()) files.push_back(fs::relative(it->path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool Verdict(bool met) {
  std::printf("  %s\n", met ? "met" : "MISSED");
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned parts = 10000;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--parts") == 0 && i + 1 < argc) {
      parts = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
    } else if (std::strcmp(argv[i], "--keep") == 0) {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: dorvane-soak [--parts N] [--keep]\n");
      return 2;
    }
  }
  const std::string cli = DORVANE_CLI_PATH;
  char pattern[] = "/tmp/dorvane-soak-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("dorvane-soak: mkdtemp");
    return 2;
  }
  const fs::path work = pattern;
  for (const char* folder : {"store", "records", "logs", "tmp", "home"}) {
    fs::create_directories(work / folder);
  }
  {
    FILE* image = std::fopen((work / "image.txt").c_str(), "w");
    for (unsigned address = 0x100; address < 0x140; ++address) {
      std::fprintf(image, "0x%04X 0x%02X\n", address, (address * 7) & 0xFF);
    }
    std::fclose(image);
  }
  const std::vector<std::string> variables{"HOME=" + (work / "home").string(),
                                           "TMPDIR=" + (work / "tmp").string(), "LANG=C",
                                           "PATH=/usr/bin:/bin"};
  const std::vector<std::string> station{"--station-db", "store/soak.sqlite"};
  std::vector<std::string> command{
      cli, "program", "--file", "image.txt", "--loop", "--count", std::to_string(parts),
      "--sim-count", std::to_string(kPorts), "--sim-parts", std::to_string(parts),
      "--sim-plug-ms", "50", "--sim-fault-every", std::to_string(kFaultEvery),
      "--sim-faults-in-turn", "--sim-unplug-after", "12", "--sim-silent", "--sim-write-protect",
      "--sim-reply-bytes", "2", "--timeout", "0.3", "--serial", "0x7F0,6,dec", "--serial-pool",
      "soak", "--serial-start", "1", "--records", "records/parts.csv", "--log",
      "logs/HidLog.txt", "--quiet"};
  command.insert(command.end(), station.begin(), station.end());

  std::printf("dorvane-soak: %u parts on %u ports in %s\n", parts, kPorts, work.c_str());
  std::fflush(stdout);
  std::vector<std::string> ports;
  for (unsigned i = 0; i < kPorts; ++i) ports.push_back("sim-" + std::to_string(i));
  pid_t pid = 0;
  const auto began = Clock::now();
  FILE* out = bench::StartChild(command, work, variables, work / "stderr.txt", pid);
  if (out == nullptr) {
    std::fprintf(stderr, "dorvane-soak: cannot start %s\n", cli.c_str());
    return 2;
  }
  std::vector<bench::Part> seen;
  seen.reserve(parts);
  std::string summary;
  // A station that tells nothing for a minute has hung: it is ended, and the run fails.
  std::atomic<long long> lastLine{Clock::now().time_since_epoch().count()};
  std::atomic<bool> hung{false};
  std::jthread watchdog([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const Clock::time_point last{Clock::duration(lastLine.load())};
      if (Clock::now() - last > kSilenceLimit) {
        hung = true;
        kill(pid, SIGKILL);
        return;
      }
    }
  });
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) {
    lastLine = Clock::now().time_since_epoch().count();
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (line.starts_with("PASS ") || line.starts_with("FAIL ")) {
      seen.push_back(bench::SampleAfter(pid, line, ports));
      if (seen.size() % 1000 == 0) {
        std::printf("  %zu parts, %.0f s\n", seen.size(),
                    std::chrono::duration<double>(Clock::now() - began).count());
        std::fflush(stdout);
      }
    } else if (line.starts_with("Summary: ")) {
      summary = line;
    }
  }
  std::fclose(out);
  int status = 0;
  waitpid(pid, &status, 0);
  watchdog.request_stop();
  watchdog.join();
  if (FILE* table = std::fopen((work / "samples.csv").c_str(), "w")) {
    std::fprintf(table, "part,resident_kib,threads,descriptors,port_clear,quiet,line\n");
    for (std::size_t i = 0; i < seen.size(); ++i) {
      std::fprintf(table, "%zu,%ld,%d,%d,%d,%d,%s\n", i + 1, seen[i].sample.residentKiB,
                   seen[i].sample.Threads(), seen[i].sample.Descriptors(), seen[i].portClear,
                   seen[i].quiet, seen[i].line.c_str());
    }
    std::fclose(table);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

  bool met = true;
  unsigned passed = 0;
  std::map<std::string, unsigned> reasons;
  std::set<std::string> passSerials;
  unsigned givenTwice = 0;
  for (const bench::Part& part : seen) {
    if (part.line.starts_with("PASS ")) {
      ++passed;
      const std::size_t at = part.line.find(" serial ");
      const std::size_t end = part.line.find(' ', at + 8);
      const std::string serial =
          at == std::string::npos ? "" : part.line.substr(at + 8, end - at - 8);
      if (!passSerials.insert(serial).second) ++givenTwice;
    } else {
      const std::size_t open = part.line.find('"');
      const std::size_t close = part.line.rfind('"');
      std::string reason = open < close ? part.line.substr(open + 1, close - open - 1) : part.line;
      // Each part has a path of its own: "sim:118" is told as "sim:N".
      if (const std::size_t at = reason.find("sim:"); at != std::string::npos) {
        const std::size_t end = reason.find_first_not_of("0123456789", at + 4);
        reason.replace(at + 4, end - at - 4, "N");
      }
      ++reasons[reason];
    }
  }
  std::printf("\n%zu parts in %.1f s (%.0f parts per hour), exit status %d\n", seen.size(),
              seconds, seconds > 0 ? seen.size() * 3600.0 / seconds : 0.0, exitStatus);
  std::printf("%u passed, %zu failed:\n", passed, seen.size() - passed);
  for (const auto& [reason, count] : reasons) std::printf("  %5u  %s\n", count, reason.c_str());
  std::printf("%s\n", summary.c_str());
  if (hung) {
    std::printf("The station told nothing for %lld s after part %zu and was ended:",
                static_cast<long long>(kSilenceLimit.count()), seen.size());
    met &= Verdict(false);
  }
  std::printf("Every part told, the summary printed:");
  met &= Verdict(seen.size() == parts && !summary.empty());

  // The last parts end as the ports stop one by one and the process exits: their samples are
  // of a station winding down, and are left out of the comparisons.
  const std::size_t compared = seen.size() > kPorts ? seen.size() - kPorts : 0;
  // Memory: from part 500 to the end.
  if (compared > kSettledPart) {
    const long settled = seen[kSettledPart - 1].sample.residentKiB;
    long highest = settled;
    for (std::size_t i = kSettledPart; i < compared; ++i) {
      highest = std::max(highest, seen[i].sample.residentKiB);
    }
    const long last = seen[compared - 1].sample.residentKiB;
    std::printf("Resident memory: %ld KiB at part 1, %ld KiB at part %u, %ld KiB at the last part, "
                "highest after part %u %ld KiB; grows by %ld KiB (limit %ld):",
                seen.front().sample.residentKiB, settled, kSettledPart, last, kSettledPart,
                highest, highest - settled, kGrowthLimitKiB);
    met &= Verdict(highest - settled < kGrowthLimitKiB);
  }

  // Descriptors and threads. Each port's thread carries the port's name and the threads of its
  // passes inherit it, and each port's log names the port: after each part's line its port
  // holds its own thread alone and no log. When no port holds a part (no thread beside its own,
  // none of a part's files open), the whole process must hold what it held at the first such
  // moment; and such moments must keep coming (a file a part leaves open would end them).
  unsigned portMisses = 0;
  std::vector<std::size_t> quiet;  // the parts after whose line no part was in progress
  for (std::size_t i = 0; i < compared; ++i) {
    if (!seen[i].portClear) ++portMisses;
    if (seen[i].quiet) quiet.push_back(i);
  }
  std::printf("After each part, its port held only its own thread and no log: %zu of %zu parts:",
              compared - portMisses, compared);
  met &= Verdict(portMisses == 0 && compared > 0);
  if (quiet.empty()) {
    std::printf("No moment without a part in progress:");
    met &= Verdict(false);
  } else {
    const bench::ProcessSample& first = seen[quiet.front()].sample;
    unsigned differing = 0;
    std::size_t firstDiffering = 0;
    for (const std::size_t i : quiet) {
      const bench::ProcessSample& now = seen[i].sample;
      if (now.Descriptors() != first.Descriptors() || now.Threads() != first.Threads()) {
        if (differing++ == 0) firstDiffering = i;
      }
    }
    std::printf("With no part in progress (after %zu of the parts, the first after part %zu, the "
                "last after part %zu): %d descriptors and %d threads at the first, %u differing",
                quiet.size(), quiet.front() + 1, quiet.back() + 1, first.Descriptors(),
                first.Threads(), differing);
    if (differing != 0) {
      std::printf(" (the first after part %zu: %d and %d)", firstDiffering + 1,
                  seen[firstDiffering].sample.Descriptors(), seen[firstDiffering].sample.Threads());
    }
    std::printf(":");
    std::size_t longestGap = 0;
    for (std::size_t k = 1; k < quiet.size(); ++k) {
      longestGap = std::max(longestGap, quiet[k] - quiet[k - 1]);
    }
    longestGap = std::max(longestGap, compared - 1 - quiet.back());
    const std::size_t gapLimit = std::max<std::size_t>(kGap, compared / 10);
    met &= Verdict(differing == 0 && longestGap <= gapLimit);
    std::printf("  the most parts between two such moments: %zu (limit %zu)\n", longestGap,
                gapLimit);
  }

  // Records: the store's and the file's, one per part.
  std::vector<std::string> storeLines;
  const std::vector<std::string> recordsCommand{cli, "records", "--station-db",
                                                "store/soak.sqlite"};
  const int recordsStatus = bench::CaptureChild(recordsCommand, work, variables, storeLines);
  const Records store = ParseRecords(storeLines);
  std::vector<std::string> fileLines;
  if (FILE* file = std::fopen((work / "records" / "parts.csv").c_str(), "r")) {
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) fileLines.emplace_back(buffer);
    std::fclose(file);
  }
  const Records inFile = ParseRecords(fileLines);
  std::printf("Records: %zu in the store (status %d), %zu in the records file:", store.rows.size(),
              recordsStatus, inFile.rows.size());
  met &= Verdict(store.rows.size() == seen.size() && inFile.rows.size() == seen.size());

  std::set<std::string> recordedPasses;
  unsigned recordedTwice = 0;
  if (store.column.count("result") != 0 && store.column.count("value") != 0) {
    for (const auto& row : store.rows) {
      if (row.size() <= std::max(store.column.at("result"), store.column.at("value"))) continue;
      if (row[store.column.at("result")] != "pass") continue;
      if (!recordedPasses.insert(row[store.column.at("value")]).second) ++recordedTwice;
    }
  }
  std::printf("Serial numbers: %zu passes told, %zu recorded, given twice %u (told) and %u "
              "(recorded):",
              passSerials.size(), recordedPasses.size(), givenTwice, recordedTwice);
  met &= Verdict(givenTwice == 0 && recordedTwice == 0 && recordedPasses == passSerials &&
                 passSerials.size() == passed);

  // Files: the store's, the records', the logs' and the temporary folder hold only their own.
  // The spool's lock file stays by design: it is locked, never removed.
  const std::set<std::string> expected{"image.txt", "stderr.txt", "samples.csv",
                                       "store/soak.sqlite", "records/parts.csv"};
  std::vector<std::string> left;
  for (const std::string& file : FilesUnder(work)) {
    const bool log = file.starts_with("logs/HidLog-sim-") && file.ends_with(".txt");
    const bool spoolLock =
        file.starts_with("home/.local/share/dorvane/spool/") && file.ends_with("/lock");
    if (expected.count(file) == 0 && !log && !spoolLock) left.push_back(file);
  }
  std::printf("Files left beside the station's own: %zu", left.size());
  for (const std::string& file : left) std::printf(" %s", file.c_str());
  std::printf(":");
  met &= Verdict(left.empty());

  if (!keep && met) {
    fs::remove_all(work);
  } else {
    std::printf("The run's folder is kept: %s\n", work.c_str());
  }
  return met ? 0 : 1;
}
