#include "cli/simulation.h"

#include <cstdio>

#include "files/image_file.h"

namespace cli {

std::optional<sim::ProgrammerSettings> SimulatedProgrammerSettings(
    const SimulationOptions& options, std::string& error) {
  sim::ProgrammerSettings settings;
  settings.fill = options.fill;
  settings.maxBytesPerReply = options.chunk;
  // Counted with the report-ID byte, as the device link sees report lengths.
  settings.inputReportLength = static_cast<std::uint16_t>(options.reportBytes + 1);
  settings.outputReportLength = static_cast<std::uint16_t>(options.reportBytes + 1);
  settings.reportDelayMs = options.reportDelayMs;
  settings.writeDelayMs = options.writeDelayMs;
  settings.silent = options.silent;
  settings.writeProtected = options.writeProtected;
  settings.unplugAfterReports = options.unplugAfterReports;

  if (options.seedFile) {
    const std::string& path = *options.seedFile;
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
      error = "--sim-seed: cannot open '" + path + "'";
      return std::nullopt;
    }
    // Addresses the file does not name keep the erased contents.
    sim::EepromImage seed;
    seed.fill(options.fill);
    std::uint16_t first = 0x7FFF;
    std::uint16_t last = 0;
    ImageFileError fileError;
    const bool read = ReadImageFile(file, seed.data(), first, last, &fileError);
    std::fclose(file);
    if (!read) {
      error = "--sim-seed: bad line " + std::to_string(fileError.line) + " in '" + path +
              "': " + fileError.reason;
      return std::nullopt;
    }
    settings.seed = seed;
  }
  return settings;
}

Simulation::Simulation(const sim::ProgrammerSettings& settings)
    : programmer_(settings), bus_(), registration_(bus_) {
  bus_.Add(programmer_);
}

bool Simulation::Dump(const std::string& path) const {
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    return false;
  }
  const sim::EepromImage contents = programmer_.Eeprom();
  WriteImageFile(file, contents.data(), 0, IMAGE_LAST_ADDRESS);
  const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
  return std::fclose(file) == 0 && flushed;
}

}  // namespace cli
