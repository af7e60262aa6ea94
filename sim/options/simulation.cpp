/*
 * Builds the simulated programmers from the parsed options and later writes their EEPROMs out.
 * SimulatedProgrammerSettings copies the options into ProgrammerSettings and reads an optional
 * seed image. MakeSimulation then builds a Simulation, which registers its bus as the HID
 * provider. It either adds programmers that stay or hands its ports to a PartPlugger. Dump writes
 * each programmer's EEPROM, one file per programmer.
 */
#include "sim/options/simulation.h"

#include <cstdio>

#include <filesystem>
#include <system_error>

#include "files/image_file.h"
#include "files/image_format.h"
#include "files/image_replacement.h"

namespace sim {

std::optional<ProgrammerSettings> SimulatedProgrammerSettings(
    const SimulationOptions& options, std::string& error) {
  ProgrammerSettings settings;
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
    // A path whose status cannot be read is not refused here; the open below decides.
    if (!statusError && type != std::filesystem::file_type::regular) {
      error = "--sim-seed: '" + path + "' is not a regular file";
      return std::nullopt;
    }
    ImageFormat format = ImageFormat::Text;
    FILE* file = OpenImageToRead(path, options.format, format);
    if (file == nullptr) {
      error = "--sim-seed: cannot open '" + path + "'";
      return std::nullopt;
    }
    // Addresses the file does not name keep the erased contents.
    EepromImage seed;
    seed.fill(options.fill);
    std::uint16_t first = 0x7FFF;
    std::uint16_t last = 0;
    ImageFileError fileError;
    const bool read = ReadImage(file, format, 0, seed.data(), first, last, &fileError);
    std::fclose(file);
    // A parse error with a line number names that line; otherwise the reason describes the whole
    // file.
    if (!read) {
      error = fileError.line > 0 ? "--sim-seed: bad line " + std::to_string(fileError.line) +
                                       " in '" + path + "': " + fileError.reason
                                 : "--sim-seed: '" + path + "' holds " + fileError.reason;
      return std::nullopt;
    }
    settings.seed = seed;
  }
  return settings;
}

namespace {

// The dump file of one of several programmers: its number goes before the extension.
std::string NumberedName(const std::string& path, std::size_t number) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot counts only after the last slash and not as the file name's first character. With number
  // 1, out/dump.txt gives out/dump-1.txt, out.d/dump gives out.d/dump-1, and out/.hidden gives
  // out/.hidden-1.
  const bool hasExtension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  const std::size_t at = hasExtension ? dot : path.size();
  return path.substr(0, at) + "-" + std::to_string(number) + path.substr(at);
}

}  // namespace

bool DumpEeprom(const std::string& path, std::optional<ImageFormat> format,
                const EepromImage& contents) {
  // Addresses 0 through IMAGE_LAST_ADDRESS are written; without a format, the file name chooses
  // it.
  return ReplaceImageFileAs(path, format.value_or(ImageFormatOfName(path)), contents.data(), 0,
                            IMAGE_LAST_ADDRESS);
}

Simulation::Simulation(const ProgrammerSettings& settings, unsigned count)
    : bus_(), registration_(bus_) {
  for (unsigned i = 0; i < count; ++i) {
    programmers_.push_back(std::make_unique<Programmer>(settings));
    bus_.Add(*programmers_.back(), "sim-" + std::to_string(i));
  }
}

Simulation::Simulation(const ProgrammerSettings& settings, unsigned count, PartPlan plan)
    : bus_(), registration_(bus_) {
  // The plugger gets both these fault-free settings and the given ones, so it can plug good parts
  // and faulty parts.
  ProgrammerSettings good = settings;
  good.silent = false;
  good.writeProtected = false;
  good.unplugAfterReports.reset();
  std::vector<std::string> ports;
  for (unsigned i = 0; i < count; ++i) ports.push_back("sim-" + std::to_string(i));
  plugger_ = std::make_unique<PartPlugger>(bus_, std::move(ports), good, settings, plan);
}

// The plugger works on bus_, so it is stopped before the registration, the bus and the programmers
// are destroyed.
Simulation::~Simulation() { plugger_.reset(); }

std::optional<PartPlan> PartPlanOf(const SimulationOptions& options) {
  if (options.parts == 0) return std::nullopt;
  return PartPlan{options.parts, options.plugMs, options.faultEvery};
}

std::unique_ptr<Simulation> MakeSimulation(const ProgrammerSettings& settings,
                                           const SimulationOptions& options) {
  if (const auto plan = PartPlanOf(options)) {
    return std::make_unique<Simulation>(settings, options.count, *plan);
  }
  return std::make_unique<Simulation>(settings, options.count);
}

std::vector<std::string> Simulation::DumpFileNames(const std::string& path) const {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < programmers_.size(); ++i) {
    // With a part plan, programmers_ is empty, so no names come back and Dump writes nothing.
    names.push_back(programmers_.size() == 1 ? path : NumberedName(path, i));
  }
  return names;
}

bool Simulation::Dump(const std::string& path, std::optional<ImageFormat> format) const {
  bool written = true;
  const std::vector<std::string> names = DumpFileNames(path);
  for (std::size_t i = 0; i < programmers_.size(); ++i) {
    // The call comes before &&, so a file that fails does not stop the later files from being
    // written.
    written = DumpEeprom(names[i], format, programmers_[i]->Eeprom()) && written;
  }
  return written;
}

}  // namespace sim
