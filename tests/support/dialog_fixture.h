// The main dialog on the headless backend, in a scratch folder of its own (the current
// directory, where the log goes, and the settings folder), with a simulated programmer that a
// test plugs in.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dialog/dialog_template.h"
#include "dialog/dorvane_dlg.h"
#include "platform/framework/headless_host.h"
#include "sim/bus.h"
#include "sim/programmer.h"
#include "support/image_text.h"
#include "support/lines.h"
#include "support/patterns.h"
#include "support/temp_folder.h"

namespace test_support {

class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
    }
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::string& path)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~ScopedCurrentDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

class DialogFixture : public ::testing::Test {
 protected:
  DialogFixture() { RegisterDorvaneDialogTemplate(); }

  sim::Programmer& Plug(sim::ProgrammerSettings settings = {}) {
    programmers_.push_back(std::make_unique<sim::Programmer>(settings));
    bus_->Add(*programmers_.back());
    return *programmers_.back();
  }

  // For table-driven tests: the dialog closed and every programmer unplugged.
  void Restart() {
    TearDown();
    registration_.reset();
    bus_ = std::make_unique<sim::SimulatedBus>();
    registration_ = std::make_unique<platform::hid::ScopedProviderRegistration>(*bus_);
  }

  // Opens the dialog as at start; the image file box then names `imageName` in the folder.
  void Open(const std::string& imageName = "image.txt") {
    dlg = std::make_unique<CDorvaneDlg>();
    host = std::make_unique<framework::HeadlessHost>(*dlg);
    ASSERT_TRUE(host->Created());
    imagePath = folder / imageName;
    host->SetText(IDC_FILE_NAME, imagePath);
  }

  // Pumps the dialog until no pass runs any more.
  bool RunUntilIdle(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return host->RunUntil([this] { return !dlg->IsPassRunning(); }, limit);
  }

  std::vector<std::string> LogLines() const { return SplitLines(ReadText(folder / "HidLog.txt")); }
  bool ButtonsEnabled() const {
    return host->Enabled(IDC_READ_EEPROM) && host->Enabled(IDC_WRITE_EEPROM) &&
           host->Enabled(IDC_PROGRAM_EEPROM);
  }
  bool CaptionsRestored() const {
    return host->Text(IDC_READ_EEPROM) == "Read EEPROM" &&
           host->Text(IDC_WRITE_EEPROM) == "Write EEPROM" &&
           host->Text(IDC_PROGRAM_EEPROM) == "Program EEPROM";
  }

  TempFolder folder;
  ScopedEnvironment configHome{"XDG_CONFIG_HOME", folder / "config"};
  ScopedEnvironment home{"HOME", folder / "home"};
  ScopedCurrentDirectory cwd{folder / ""};

 private:
  std::vector<std::unique_ptr<sim::Programmer>> programmers_;
  std::unique_ptr<sim::SimulatedBus> bus_ = std::make_unique<sim::SimulatedBus>();
  std::unique_ptr<platform::hid::ScopedProviderRegistration> registration_ =
      std::make_unique<platform::hid::ScopedProviderRegistration>(*bus_);

 protected:
  std::unique_ptr<CDorvaneDlg> dlg;
  std::unique_ptr<framework::HeadlessHost> host;
  std::string imagePath;

  void TearDown() override {
    host.reset();
    dlg.reset();
  }
};

}  // namespace test_support
