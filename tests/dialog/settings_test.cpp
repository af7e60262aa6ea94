// The three settings: defaults on first start, saved by Exit only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/dialog_fixture.h"

namespace {

class Settings : public test_support::DialogFixture {};

TEST_F(Settings, FirstStartShowsTheDefaults) {
  dlg = std::make_unique<CDorvaneDlg>();
  host = std::make_unique<framework::HeadlessHost>(*dlg);
  EXPECT_EQ(host->Text(IDC_VENDOR_ID), "1209");
  EXPECT_EQ(host->Text(IDC_PRODUCT_ID), "0001");
  EXPECT_EQ(host->Text(IDC_FILE_NAME), folder / "home/Eeprom_read.txt");
  EXPECT_EQ(host->FocusedControl(), IDOK);
}

// A settings file that is no regular file would block the start (a FIFO) or never end (a
// device); the dialog starts with the defaults instead.
TEST_F(Settings, SettingsFileThatIsNoRegularFileGivesTheDefaults) {
  std::filesystem::create_directories(folder / "config/Dorvane");
  ASSERT_EQ(::mkfifo((folder / "config/Dorvane/Dorvane.ini").c_str(), 0600), 0);
  dlg = std::make_unique<CDorvaneDlg>();
  host = std::make_unique<framework::HeadlessHost>(*dlg);
  EXPECT_EQ(host->Text(IDC_VENDOR_ID), "1209");
  EXPECT_EQ(host->Text(IDC_FILE_NAME), folder / "home/Eeprom_read.txt");
}

TEST_F(Settings, ExitSavesEscapeDoesNotAndAnEmptiedBoxStaysEmpty) {
  auto reopen = [this] {
    host.reset();
    dlg = std::make_unique<CDorvaneDlg>();
    host = std::make_unique<framework::HeadlessHost>(*dlg);
  };
  reopen();
  host->SetText(IDC_VENDOR_ID, "ABCD");
  host->PressEscape();
  reopen();
  EXPECT_EQ(host->Text(IDC_VENDOR_ID), "1209");

  host->SetText(IDC_VENDOR_ID, "");
  host->SetText(IDC_PRODUCT_ID, "0x4321");
  host->SetText(IDC_FILE_NAME, "/tmp/somewhere/image.txt");
  host->Click(IDOK);
  EXPECT_TRUE(host->Ended());
  reopen();
  EXPECT_EQ(host->Text(IDC_VENDOR_ID), "");
  EXPECT_EQ(host->Text(IDC_PRODUCT_ID), "0x4321");
  EXPECT_EQ(host->Text(IDC_FILE_NAME), "/tmp/somewhere/image.txt");

  // Other sections and keys in the file are kept.
  const std::string ini = ReadText(folder / "config/Dorvane/Dorvane.ini");
  EXPECT_NE(ini.find("[Dorvane]"), std::string::npos);
  EXPECT_NE(ini.find("VendorID=\n"), std::string::npos);
}

TEST_F(Settings, EnterEndsTheProgramThroughExit) {
  Open();
  host->SetText(IDC_VENDOR_ID, "BEEF");
  ASSERT_TRUE(host->PressEnter());
  EXPECT_TRUE(host->Ended());
  EXPECT_EQ(host->Result(), IDOK);
  char value[16] = {};
  GetProfileStringA("Dorvane", "VendorID", "", value, sizeof value);
  EXPECT_STREQ(value, "BEEF");
}

TEST_F(Settings, BrowsePutsTheChosenPathInTheBoxAndCancelKeepsIt) {
  Open();
  host->SetText(IDC_FILE_NAME, "before.txt");
  host->ScriptFileDialog(std::nullopt);
  host->Click(IDC_BROWSE);
  EXPECT_EQ(host->Text(IDC_FILE_NAME), "before.txt");
  host->ScriptFileDialog(std::string("/data/chosen.txt"));
  host->Click(IDC_BROWSE);
  EXPECT_EQ(host->Text(IDC_FILE_NAME), "/data/chosen.txt");
  const auto requests = host->FileDialogRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].flags & 0xA0000u, 0xA0000u);
}

// A chosen path longer than the box holds would be cut into another file's name: refused, and
// the box keeps what it held.
TEST_F(Settings, BrowseRefusesAPathLongerThanTheBoxHolds) {
  Open();
  host->SetText(IDC_FILE_NAME, "before.txt");
  const std::string longest = "/data/" + std::string(1023 - 6, 'a');
  host->ScriptFileDialog(longest + "b");
  host->Click(IDC_BROWSE);
  EXPECT_EQ(host->Text(IDC_FILE_NAME), "before.txt");
  EXPECT_EQ(host->MessageBoxes(), std::vector<std::string>{"Fail to open input/output file!"});
  host->ScriptFileDialog(longest);
  host->Click(IDC_BROWSE);
  EXPECT_EQ(host->Text(IDC_FILE_NAME), longest);
}

}  // namespace
