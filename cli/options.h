// The command line's words and options, checked before anything runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

enum class Operation { Read, Write, Program, List };

// Settings for the simulated programmer; any of them asks for it.
struct SimulationOptions {
  bool enabled = false;
  std::uint8_t fill = 0xFF;
  std::optional<std::string> seedFile;
  unsigned chunk = 16;
  unsigned reportBytes = 64;  // input and output reports, without the report-ID byte
  unsigned reportDelayMs = 0;
  unsigned writeDelayMs = 0;
  bool silent = false;
  bool writeProtected = false;
  std::optional<unsigned> unplugAfterReports;
  std::optional<std::string> dumpFile;
};

struct Options {
  Operation operation = Operation::Read;
  // Typed into the dialog's boxes as given; what is missing stays as the dialog loaded it.
  std::optional<std::string> file;
  std::optional<std::string> vendorId;
  std::optional<std::string> productId;
  std::optional<std::string> readbackFile;  // program: the verified range as read back
  std::optional<double> timeoutSeconds;  // none: wait like the dialog, until Stop
  bool quiet = false;
  SimulationOptions simulation;
};

enum class ParseOutcome { Run, Help, Version, Error };

struct ParseResult {
  ParseOutcome outcome = ParseOutcome::Error;
  Options options;
  std::string error;  // for Error: what was wrong, naming the word or option
};

// `arguments` without the program name.
ParseResult ParseCommandLine(const std::vector<std::string>& arguments);

// The longest --file the dialog's file name box holds.
inline constexpr std::size_t kMaxFileNameLength = 1023;

// The usage text for --help and for bad usage.
const char* UsageText();
inline constexpr const char* kVersionText = "dorvane-cli 0.1.0";

}  // namespace cli
