// Read, Write and Program end to end through the dialog's buttons.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/command_execution.h"
#include "support/dialog_fixture.h"
#include "transfer/reports.h"

namespace {

using test_support::ImageText;
using test_support::Pattern;

// Percent captions seen on a button, as numbers.
std::vector<int> Percentages(const std::vector<std::string>& captions) {
  std::vector<int> values;
  for (const auto& caption : captions) {
    if (!caption.empty() && caption.back() == '%') {
      values.push_back(std::stoi(caption));
    }
  }
  return values;
}

class Operations : public test_support::DialogFixture {};

TEST_F(Operations, ReadWritesTheImageFileTracesThePassAndRestoresTheButtons) {
  sim::ProgrammerSettings settings;
  settings.seed = Pattern();
  Plug(settings);
  Open();
  ASSERT_TRUE(host->Click(IDC_READ_EEPROM));
  EXPECT_FALSE(host->Enabled(IDC_READ_EEPROM));
  EXPECT_FALSE(host->Enabled(IDC_WRITE_EEPROM));
  EXPECT_FALSE(host->Enabled(IDC_PROGRAM_EEPROM));
  EXPECT_TRUE(host->Enabled(IDC_STOP));
  ASSERT_TRUE(RunUntilIdle());

  EXPECT_EQ(ReadText(imagePath), ImageText(Pattern(), 0x000, 0x3FF));
  EXPECT_TRUE(host->MessageBoxes().empty());
  EXPECT_TRUE(ButtonsEnabled());
  EXPECT_TRUE(CaptionsRestored());
  EXPECT_FALSE(dlg->State().logOpen);

  // Captions still on their way when the pass ends are dropped, so the last few percentages
  // may never show; the restored caption always comes last.
  const auto progress = Percentages(host->CaptionHistory(IDC_READ_EEPROM));
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_GE(progress.front(), 1);
  EXPECT_LE(progress.back(), 100);
  EXPECT_EQ(host->CaptionHistory(IDC_READ_EEPROM).back(), "Read EEPROM");

  const auto log = LogLines();
  ASSERT_EQ(log.size(), 1u + 64 * 2 + 1);
  EXPECT_EQ(log.front(), "Start Reading EEPROM");
  EXPECT_EQ(log[1].substr(0, 20), "00, 56, A0, 00, 00, ");
  EXPECT_EQ(log.back(), "Finish EEPROM Reading");
}

TEST_F(Operations, WriteSendsEveryAddressFromTheLowestToTheHighest) {
  sim::Programmer& programmer = Plug();
  Open();
  WriteText(imagePath, "# two bytes\n0x0002 0x11\n0x0005 0x22\n");
  ASSERT_TRUE(host->Click(IDC_WRITE_EEPROM));
  ASSERT_TRUE(RunUntilIdle());

  const auto eeprom = programmer.Eeprom();
  EXPECT_EQ(eeprom[0x001], 0xFF);
  EXPECT_EQ(eeprom[0x002], 0x11);
  EXPECT_EQ(eeprom[0x003], 0x00);  // the gap is written as zeros
  EXPECT_EQ(eeprom[0x004], 0x00);
  EXPECT_EQ(eeprom[0x005], 0x22);
  EXPECT_EQ(eeprom[0x006], 0xFF);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                            "Start Writing EEPROM",
                            "00, 12, A0, 02, 00, 04, 11, 00, 00, 22, 00, 00, 00, 00, 00, 00, "
                            "00, 00, 00, 00, 00, 00, 80, ",
                            "Finish EEPROM Writing"}));
  for (const int percent : Percentages(host->CaptionHistory(IDC_WRITE_EEPROM))) {
    EXPECT_EQ(percent, 100);  // one chunk: sent whole at once
  }
  EXPECT_TRUE(CaptionsRestored());
  EXPECT_TRUE(host->MessageBoxes().empty());
}

TEST_F(Operations, ProgramWritesReadsBackAndVerifiesLeavingTheImageFileAsItWas) {
  sim::Programmer& programmer = Plug();
  Open();
  const auto source = Pattern(5);
  const std::string text = "# settings block\n" + ImageText(source, 0x000, 0x3FF);
  WriteText(imagePath, text);
  // Each pass then ends by the worker's own message, which comes after all of its progress
  // messages, so no percentage is dropped as late however slowly the machine runs.
  host->HoldTimers(true);
  ASSERT_TRUE(host->Click(IDC_PROGRAM_EEPROM));
  ASSERT_TRUE(RunUntilIdle());

  EXPECT_EQ(host->MessageBoxes(), std::vector<std::string>{"Program EEPROM succeeds!"});
  EXPECT_TRUE(std::equal(source.begin(), source.begin() + 0x400, programmer.Eeprom().begin()));
  EXPECT_EQ(ReadText(imagePath), text);

  const auto progress = Percentages(host->CaptionHistory(IDC_PROGRAM_EEPROM));
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_LE(progress.front(), 50);  // the write pass shows 0 to 50
  EXPECT_GT(progress.back(), 50);   // the read-back 50 to 100
  EXPECT_LE(progress.back(), 100);
  EXPECT_TRUE(Percentages(host->CaptionHistory(IDC_READ_EEPROM)).empty());
  EXPECT_TRUE(CaptionsRestored());
  EXPECT_TRUE(ButtonsEnabled());

  // The whole operation in one log: program start, write pass, read-back, verification.
  const auto log = LogLines();
  const std::size_t writeLines = 64;
  ASSERT_EQ(log.size(), 2 + writeLines + 1 + 1 + 64 * 2 + 1 + 2);
  EXPECT_EQ(log[0], "Start Programming EEPROM and Verifying");
  EXPECT_EQ(log[1], "Start Writing EEPROM");
  EXPECT_EQ(log[2 + writeLines], "Finish EEPROM Writing");
  EXPECT_EQ(log[3 + writeLines], "Start Reading EEPROM");
  EXPECT_EQ(log[log.size() - 3], "Finish EEPROM Reading");
  EXPECT_EQ(log[log.size() - 2], "Start Verifying .....");
  EXPECT_EQ(log.back(), "Program EEPROM succeeded");
}

TEST_F(Operations, ProgramOnAWriteProtectedPartReportsTheFirstMismatch) {
  sim::ProgrammerSettings settings;
  settings.writeProtected = true;
  Plug(settings);
  Open();
  WriteText(imagePath, "0x0000 0xFF\n0x0001 0x42\n");
  ASSERT_TRUE(host->Click(IDC_PROGRAM_EEPROM));
  ASSERT_TRUE(RunUntilIdle());

  EXPECT_EQ(host->MessageBoxes(), std::vector<std::string>{"Program EEPROM Failed!"});
  const auto log = LogLines();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[log.size() - 4], "Start Verifying .....");
  EXPECT_EQ(log[log.size() - 3], "Verification failure at [1] byte");
  EXPECT_EQ(log[log.size() - 2], "Source is [42] <==> Readback is [FF]");
  EXPECT_EQ(log.back(), "Program EEPROM Failed!");
}

// The read-back covers the written range and nothing else, so bytes outside it (erased here)
// never fail the verification, and bytes above 0x3FF are read back too.
TEST_F(Operations, ProgramReadsBackAndVerifiesExactlyTheWrittenRange) {
  sim::Programmer& programmer = Plug();  // erased: every byte 0xFF
  Open();
  WriteText(imagePath, ImageText(Pattern(), 0x3F8, 0x417));
  ASSERT_TRUE(host->Click(IDC_PROGRAM_EEPROM));
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(host->MessageBoxes(), std::vector<std::string>{"Program EEPROM succeeds!"});

  std::vector<std::uint16_t> readAddresses;
  for (const sim::ReceivedCommand& command : programmer.Commands()) {
    if (command.report[1] == CMD_READ) {
      readAddresses.push_back(sim::CommandAddress(command.report.data(), command.report.size()));
    }
  }
  // 0x3F8-0x407 and 0x408-0x417, across the block boundary
  EXPECT_EQ(readAddresses, (std::vector<std::uint16_t>{0x3F8, 0x408}));
  EXPECT_EQ(LogLines().back(), "Program EEPROM succeeded");
}

// The worker's own message ends each pass at once; the timer that ticks afterwards finds nothing
// left to do, so nothing is finished twice.
TEST_F(Operations, APassEndsOnTheWorkersWordAndOnlyOnce) {
  Plug();
  Open();
  WriteText(imagePath, ImageText(Pattern(), 0x000, 0x03F));
  host->HoldTimers(true);
  ASSERT_TRUE(host->Click(IDC_PROGRAM_EEPROM));
  ASSERT_TRUE(RunUntilIdle(std::chrono::seconds(10)));
  EXPECT_EQ(host->MessageBoxes(), std::vector<std::string>{"Program EEPROM succeeds!"});
  const auto log = LogLines();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Start Reading EEPROM"), 1);

  host->HoldTimers(false);
  host->RunFor(std::chrono::milliseconds(50));
  EXPECT_EQ(LogLines(), log);
  EXPECT_EQ(host->MessageBoxes().size(), 1u);
  EXPECT_TRUE(CaptionsRestored());
}

TEST_F(Operations, ALateProgressPostDoesNotOverwriteARestoredCaption) {
  Plug();
  Open();
  ASSERT_TRUE(host->Click(IDC_READ_EEPROM));
  const unsigned pass = dlg->State().pass;
  ASSERT_TRUE(RunUntilIdle());
  ASSERT_EQ(host->Text(IDC_READ_EEPROM), "Read EEPROM");
  ::PostMessageA(dlg->m_hWnd, WM_TRANSFER_PROGRESS, pass, MAKELPARAM(IDC_READ_EEPROM, 37));
  host->PumpOnce();
  EXPECT_EQ(host->Text(IDC_READ_EEPROM), "Read EEPROM");
}

}  // namespace
