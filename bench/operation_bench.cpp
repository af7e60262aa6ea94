// How long the operations take against the simulated programmer, with and without a USB
// frame's delay per report, and how fast image files are read and written. Run by hand:
//   ./build/default/bench/dorvane-bench
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "dialog/dialog_template.h"
#include "dialog/dorvane_dlg.h"
#include "files/image_file.h"
#include "platform/framework/headless_host.h"
#include "sim/bus.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// One operation from its button to the end of the pass; -1 when it did not end.
double TimeOperation(int button, const sim::ProgrammerSettings& settings, const std::string& image) {
  sim::Programmer programmer(settings);
  sim::SimulatedBus bus;
  bus.Add(programmer);
  platform::hid::ScopedProviderRegistration registration(bus);
  CDorvaneDlg dlg;
  framework::HeadlessHost host(dlg);
  host.SetText(IDC_FILE_NAME, image);
  const auto start = Clock::now();
  host.Click(button);
  const bool ended =
      host.RunUntil([&] { return !dlg.IsPassRunning(); }, std::chrono::seconds(120));
  return ended ? Milliseconds(Clock::now() - start) : -1.0;
}

void WriteSample(const std::string& path) {
  std::uint8_t image[IMAGE_BUFFER_SIZE];
  for (int i = 0; i < IMAGE_BUFFER_SIZE; ++i) {
    image[i] = static_cast<std::uint8_t>(i * 31);
  }
  FILE* file = std::fopen(path.c_str(), "w");
  WriteImageFile(file, image, 0x000, 0x3FF);
  std::fclose(file);
}

double TimeImageFiles(const std::string& path, int rounds) {
  std::uint8_t image[IMAGE_BUFFER_SIZE] = {};
  const auto start = Clock::now();
  for (int round = 0; round < rounds; ++round) {
    FILE* file = std::fopen(path.c_str(), "r");
    std::uint16_t first = 0x7FFF;
    std::uint16_t last = 0;
    ReadImageFile(file, image, first, last);
    std::fclose(file);
    file = std::fopen(path.c_str(), "w");
    WriteImageFile(file, image, first, last);
    std::fclose(file);
  }
  return Milliseconds(Clock::now() - start) / rounds;
}

}  // namespace

int main() {
  RegisterDorvaneDialogTemplate();
  const auto folder = std::filesystem::temp_directory_path() / "dorvane-bench";
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  const std::string image = (folder / "image.txt").string();

  std::printf("%-34s %12s\n", "operation (1024 bytes)", "milliseconds");
  for (const unsigned reportDelay : {0u, 1u}) {
    sim::ProgrammerSettings settings;
    settings.reportDelayMs = reportDelay;
    const struct {
      const char* name;
      int button;
    } operations[] = {
        {"Read EEPROM", IDC_READ_EEPROM},
        {"Write EEPROM", IDC_WRITE_EEPROM},
        {"Program EEPROM", IDC_PROGRAM_EEPROM},
    };
    for (const auto& operation : operations) {
      WriteSample(image);
      const std::string name = std::string(operation.name) + ", " + std::to_string(reportDelay) +
                               " ms per report";
      std::printf("%-34s %12.1f\n", name.c_str(), TimeOperation(operation.button, settings, image));
    }
  }
  WriteSample(image);
  std::printf("%-34s %12.3f\n", "image file read + write", TimeImageFiles(image, 200));
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(folder);
  return 0;
}
