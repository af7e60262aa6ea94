// The dialog's buttons with Intel HEX and binary image files, by the same rules as the command
// line: a file is read in the format its contents tell and written in the one its name says,
// and a sparse file changes only the bytes it names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dialog_fixture.h"
#include "support/intel_hex_records.h"

namespace {

using test_support::Eeprom;
using test_support::ImageText;
using test_support::Overlay;
using test_support::Pattern;

// Records and the end record (tests/support), by the short names the cases use.
constexpr auto Record = test_support::IntelHexRecord;
const std::string& kEnd = test_support::kIntelHexEnd;

std::string IntelHexOf(const Eeprom& image, int first, int last) {
  std::string text;
  for (int address = first; address <= last; address += 16) {
    std::vector<int> data(image.begin() + address,
                          image.begin() + std::min(last, address + 15) + 1);
    text += Record(address, 0, data);
  }
  return text;
}

class ImageFormats : public test_support::DialogFixture {
 protected:
  sim::Programmer& PlugSeeded() {
    sim::ProgrammerSettings settings;
    settings.seed = Pattern();
    return Plug(settings);
  }
};

TEST_F(ImageFormats, ReadIntoAHexFileWritesIntelHexAndABinFileTheBytes) {
  PlugSeeded();
  for (const auto& [name, expected] :
       {std::pair<std::string, std::string>{"part.hex", IntelHexOf(Pattern(), 0, 0x3FF) + kEnd},
        {"part.bin", std::string(reinterpret_cast<const char*>(Pattern().data()), 0x400)}}) {
    Open(name);
    ASSERT_TRUE(host->Click(IDC_READ_EEPROM));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_TRUE(host->MessageBoxes().empty()) << name;
    EXPECT_EQ(ReadText(imagePath), expected) << name;
    TearDown();
  }
}

TEST_F(ImageFormats, WriteOfASparseHexFileChangesOnlyItsBytes) {
  sim::Programmer& programmer = PlugSeeded();
  Open("image.hex");
  const Eeprom other = Pattern(0x33);
  // 0x008-0x00F share a request with named bytes; 0x010-0x6FF are in none.
  WriteText(imagePath, IntelHexOf(other, 0x000, 0x007) + IntelHexOf(other, 0x700, 0x70F) + kEnd);
  ASSERT_TRUE(host->Click(IDC_WRITE_EEPROM));
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_TRUE(host->MessageBoxes().empty());
  EXPECT_EQ(programmer.Eeprom(),
            Overlay(Overlay(Pattern(), other, 0x000, 0x007), other, 0x700, 0x70F));
  EXPECT_EQ(dlg->LastOutcome(), Outcome::Completed);
}

TEST_F(ImageFormats, ProgramOfASparseHexFileVerifiesItsBytes) {
  sim::Programmer& programmer = PlugSeeded();
  Open("image.hex");
  const Eeprom other = Pattern(0x33);
  WriteText(imagePath, IntelHexOf(other, 0x004, 0x00B) + IntelHexOf(other, 0x200, 0x203) + kEnd);
  ASSERT_TRUE(host->Click(IDC_PROGRAM_EEPROM));
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(host->MessageBoxes(), std::vector<std::string>{"Program EEPROM succeeds!"});
  EXPECT_EQ(programmer.Eeprom(),
            Overlay(Overlay(Pattern(), other, 0x004, 0x00B), other, 0x200, 0x203));
}

TEST_F(ImageFormats, AHexFileHoldingTextIsReadAsText) {
  sim::Programmer& programmer = Plug();
  Open("image.hex");
  WriteText(imagePath, "0x0002 0x11\n0x0005 0x22\n");
  ASSERT_TRUE(host->Click(IDC_WRITE_EEPROM));
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_TRUE(host->MessageBoxes().empty());
  const Eeprom eeprom = programmer.Eeprom();
  EXPECT_EQ(eeprom[0x002], 0x11);
  EXPECT_EQ(eeprom[0x003], 0x00);  // the text format's gap
  EXPECT_EQ(eeprom[0x005], 0x22);
}

TEST_F(ImageFormats, AHexFileCutShortIsABadInputFile) {
  Plug();
  Open("image.hex");
  WriteText(imagePath, Record(0x000, 0, {0x11}));
  ASSERT_TRUE(host->Click(IDC_WRITE_EEPROM));
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(host->MessageBoxes(), std::vector<std::string>{"Bad input file!"});
  EXPECT_EQ(dlg->LastOutcome(), Outcome::BadFile);
}

}  // namespace
