#include "cli/simulation.h"

#include <cstdio>

#include <filesystem>
#include <system_error>

#include "files/image_file.h"
#include "files/image_replacement.h"
#include "files/shared_stream.h"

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
    // Only a regular file: a FIFO or a device would block or never end, and a folder reads as
    // an empty file.
    std::error_code statusError;
    const auto type = std::filesystem::status(path, statusError).type();
    if (!statusError && type != std::filesystem::file_type::regular) {
      error = "--sim-seed: '" + path + "' is not a regular file";
      return std::nullopt;
    }
    FILE* file = OpenSharedStream(path.c_str(), "r");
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
  const sim::EepromImage contents = programmer_.Eeprom();
  return ReplaceImageFile(path, contents.data(), 0, IMAGE_LAST_ADDRESS);
}

}  // namespace cli
