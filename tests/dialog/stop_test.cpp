// Stop, Exit and Escape during a pass: the worker ends at once, nothing follows, and the image
// file is left as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/dialog_fixture.h"

namespace {

using test_support::ImageText;
using test_support::Pattern;

class StopDuringPass : public test_support::DialogFixture {
 protected:
  // A pass whose programmer never answers; the reply read it waits in is cancelled on Stop.
  void StartStalledPass(int button) {
    sim::ProgrammerSettings settings;
    settings.silent = true;
    programmer = &Plug(settings);
    Open();
    WriteText(imagePath, kOriginal);
    ASSERT_TRUE(host->Click(button));
    ASSERT_TRUE(host->RunUntil([this] { return !programmer->Commands().empty(); },
                               std::chrono::seconds(10)));
  }

  void ExpectStoppedCleanly() {
    EXPECT_FALSE(dlg->IsPassRunning());
    EXPECT_FALSE(dlg->State().logOpen);
    EXPECT_EQ(ReadText(imagePath), kOriginal);
    EXPECT_TRUE(ButtonsEnabled());
    EXPECT_TRUE(CaptionsRestored());
    EXPECT_FALSE(host->TimerRunning(TIMER_TRANSFER));
    const auto log = LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().find("Finish"), std::string::npos) << log.back();
    // Nothing in the folder but the image file, the log and the settings folder.
    for (const auto& name : folder.Names()) {
      EXPECT_TRUE(name == "image.txt" || name == "HidLog.txt" || name == "config" ||
                  name == "home")
          << name;
    }
  }

  static constexpr const char* kOriginal = "0x0000 0x5A\n0x0001 0xA5\n";
  sim::Programmer* programmer = nullptr;
};

TEST_F(StopDuringPass, StopDuringARead) {
  StartStalledPass(IDC_READ_EEPROM);
  host->Click(IDC_STOP);
  ExpectStoppedCleanly();
  EXPECT_TRUE(host->MessageBoxes().empty());
}

TEST_F(StopDuringPass, StopDuringProgramsWritePassStartsNoReadBack) {
  StartStalledPass(IDC_PROGRAM_EEPROM);
  host->Click(IDC_STOP);
  ExpectStoppedCleanly();
  host->RunFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(host->MessageBoxes().empty());
  EXPECT_EQ(programmer->Commands().size(), 1u);
  EXPECT_EQ(LogLines().front(), "Start Programming EEPROM and Verifying");
}

TEST_F(StopDuringPass, EscapeStopsThePassAndEndsTheDialog) {
  StartStalledPass(IDC_READ_EEPROM);
  host->PressEscape();
  EXPECT_TRUE(host->Ended());
  EXPECT_EQ(host->Result(), IDCANCEL);
  ExpectStoppedCleanly();
}

TEST_F(StopDuringPass, ExitStopsThePassAndEndsTheDialog) {
  StartStalledPass(IDC_WRITE_EEPROM);
  host->Click(IDOK);
  EXPECT_TRUE(host->Ended());
  EXPECT_EQ(host->Result(), IDOK);
  ExpectStoppedCleanly();
}

using StopDuringReadBack = test_support::DialogFixture;

TEST_F(StopDuringReadBack, StopDuringProgramsReadBackKeepsTheImageFile) {
  sim::ProgrammerSettings settings;
  settings.reportDelayMs = 20;  // slow enough to stop the read-back on its way
  Plug(settings);
  Open();
  const std::string original = ImageText(Pattern(), 0x000, 0x00F);
  WriteText(imagePath, original);
  ASSERT_TRUE(host->Click(IDC_PROGRAM_EEPROM));
  ASSERT_TRUE(host->RunUntil([this] { return dlg->State().verifyPending; }, std::chrono::seconds(20)));
  host->Click(IDC_STOP);
  EXPECT_FALSE(dlg->IsPassRunning());
  EXPECT_FALSE(dlg->State().verifyPending);
  EXPECT_EQ(ReadText(imagePath), original);
  host->RunFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(host->MessageBoxes().empty());
  const auto log = LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().find("Verif"), std::string::npos);
}

}  // namespace
