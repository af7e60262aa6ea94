// Every way an operation can fail to start or end, with its message, and what it leaves behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "files/shared_stream.h"
#include "support/dialog_fixture.h"

using test_support::ImageText;
using test_support::Pattern;

namespace {

class Failures : public test_support::DialogFixture {
 protected:
  // After a failure: back to Idle, the log closed.
  void ExpectIdle() {
    const DialogState state = dlg->State();
    EXPECT_FALSE(state.passRunning);
    EXPECT_FALSE(state.deviceOpen);
    EXPECT_FALSE(state.logOpen);
    EXPECT_FALSE(state.programPending);
    EXPECT_FALSE(state.verifyPending);
    EXPECT_TRUE(ButtonsEnabled());
    EXPECT_TRUE(CaptionsRestored());
  }
};

TEST_F(Failures, LogFileThatCannotBeCreated) {
  Plug();
  Open();
  WriteText(imagePath, "0x0000 0x01\n");
  for (const bool heldByAnotherCopy : {true, false}) {
    SCOPED_TRACE(heldByAnotherCopy ? "held by another copy" : "a folder in its place");
    FILE* holder = nullptr;
    if (heldByAnotherCopy) {
      holder = OpenSharedStream("HidLog.txt", "w");
      ASSERT_NE(holder, nullptr);
    } else {
      std::filesystem::remove(folder / "HidLog.txt");
      std::filesystem::create_directory(folder / "HidLog.txt");
    }
    for (const int button : {IDC_READ_EEPROM, IDC_WRITE_EEPROM, IDC_PROGRAM_EEPROM}) {
      host->Click(button);
      EXPECT_EQ(host->MessageBoxes().back(), "Fail to open log file!");
      ExpectIdle();
    }
    if (holder != nullptr) {
      std::fclose(holder);
    }
  }
  EXPECT_EQ(host->MessageBoxes().size(), 6u);
}

TEST_F(Failures, ImageFileThatCannotBeOpened) {
  Plug();
  Open("missing.txt");
  host->Click(IDC_WRITE_EEPROM);
  EXPECT_EQ(host->MessageBoxes(), std::vector<std::string>{"Fail to open input/output file!"});
  ExpectIdle();
  EXPECT_EQ(ReadText(folder / "HidLog.txt"), "");  // created, and empty

  // A read into a folder that does not exist.
  host->SetText(IDC_FILE_NAME, folder / "no-such-folder/image.txt");
  host->Click(IDC_READ_EEPROM);
  EXPECT_EQ(host->MessageBoxes().back(), "Fail to open input/output file!");
  ExpectIdle();
}

TEST_F(Failures, ImageFileHeldOpenForWritingByAnotherCopy) {
  Plug();
  Open();
  WriteText(imagePath, "0x0000 0x01\n");
  FILE* holder = OpenSharedStream(imagePath.c_str(), "w");
  ASSERT_NE(holder, nullptr);
  host->Click(IDC_READ_EEPROM);
  host->Click(IDC_WRITE_EEPROM);
  EXPECT_EQ(host->MessageBoxes(), (std::vector<std::string>{"Fail to open input/output file!",
                                                            "Fail to open input/output file!"}));
  std::fclose(holder);
}

TEST_F(Failures, ProgrammerAbsentOrNotOpenable) {
  struct Case {
    const char* name;
    bool plugged;
    bool failWriteOpen;
    bool failReadOpen;
  } cases[] = {
      {"absent", false, false, false},
      {"write open fails", true, true, false},
      {"read open fails", true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    if (c.plugged) {
      sim::ProgrammerSettings settings;
      settings.failWriteOpen = c.failWriteOpen;
      settings.failReadOpen = c.failReadOpen;
      Plug(settings);
    }
    Open();
    WriteText(imagePath, "kept as it was\n");
    host->Click(IDC_READ_EEPROM);
    EXPECT_EQ(host->MessageBoxes(), std::vector<std::string>{"Fail to connect USB device!"});
    ExpectIdle();
    EXPECT_EQ(ReadText(imagePath), "kept as it was\n");
    EXPECT_EQ(test_support::SplitLines(ReadText(folder / "HidLog.txt")).size(), 0u);
  }
}

TEST_F(Failures, ReadWithTheProgrammerAbsentLeavesNoNewFileBehind) {
  Open("new.txt");
  host->Click(IDC_READ_EEPROM);
  EXPECT_EQ(host->MessageBoxes(), std::vector<std::string>{"Fail to connect USB device!"});
  EXPECT_FALSE(std::filesystem::exists(imagePath));
}

TEST_F(Failures, ImageFilesThatCannotBeWritten) {
  struct Case {
    const char* contents;
    const char* message;
  } cases[] = {
      {"# nothing but a comment\n\n10 20\n", "No EEPROM data in input file!"},
      {"0x0000 0x01\n0x0800 0x02\n", "Bad line 2 in input file!"},
      {"0x0000 0x01\n\n0x0010,0x3F\n", "Bad line 3 in input file!"},
      {"0x0010 0x3Fzz\n", "Bad line 1 in input file!"},
  };
  for (const int button : {IDC_WRITE_EEPROM, IDC_PROGRAM_EEPROM}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.message);
      Restart();
      sim::Programmer& programmer = Plug();
      Open();
      WriteText(imagePath, c.contents);
      host->Click(button);
      EXPECT_EQ(host->MessageBoxes(), std::vector<std::string>{c.message});
      ExpectIdle();
      EXPECT_TRUE(programmer.Commands().empty());
      EXPECT_EQ(ReadText(imagePath), c.contents);
    }
  }
}

// A link that closes under a pass (the programmer unplugged) ends it: nothing would ever answer.
TEST_F(Failures, UnplugDuringAPassEndsItAsDisconnected) {
  for (const int button : {IDC_READ_EEPROM, IDC_WRITE_EEPROM, IDC_PROGRAM_EEPROM}) {
    SCOPED_TRACE(button);
    Restart();
    sim::ProgrammerSettings settings;
    settings.unplugAfterReports = 9;
    Plug(settings);
    Open();
    const std::string text = ImageText(Pattern(), 0x000, 0x3FF);
    WriteText(imagePath, text);
    ASSERT_TRUE(host->Click(button));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(host->MessageBoxes(), std::vector<std::string>{"USB device disconnected!"});
    ExpectIdle();
    EXPECT_EQ(ReadText(imagePath), text);
    const auto log = LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "USB device disconnected");
  }
}

// The image file is never the log: opening the log for the operation would empty it first.
TEST_F(Failures, ImageFileThatIsTheLogIsRefusedAndBothAreKept) {
  sim::Programmer& programmer = Plug();
  const std::string text = "0x0000 0x01\n";
  for (const char* name : {"HidLog.txt", "./HidLog.txt"}) {
    for (const int button : {IDC_READ_EEPROM, IDC_WRITE_EEPROM, IDC_PROGRAM_EEPROM}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(button));
      host.reset();
      Open(name);
      WriteText(imagePath, text);
      host->Click(button);
      EXPECT_EQ(host->MessageBoxes(), std::vector<std::string>{"Fail to open input/output file!"});
      ExpectIdle();
      EXPECT_EQ(ReadText(imagePath), text);
    }
  }
  EXPECT_TRUE(programmer.Commands().empty());
}

// The box takes no more than it holds from the operator; a longer stored name is not cut into
// another file's name but refused.
TEST_F(Failures, FileNameLongerThanTheBoxHolds) {
  Plug();
  Open();
  host->SetText(IDC_FILE_NAME, std::string(2000, 'a'));
  EXPECT_EQ(host->Text(IDC_FILE_NAME).size(), 1023u);

  // Folders deep enough that the name cut to 1023 characters falls inside the file's own name:
  // a file one could create in a folder that exists, whatever the length of the test's folder.
  std::string deep = folder / "";
  while (deep.size() < 1009) deep += "folder/";
  std::filesystem::create_directories(deep);
  const std::string stored = deep + std::string(40, 'i') + ".txt";
  const std::string cut = stored.substr(0, 1023);
  std::filesystem::create_directories(folder / "config/Dorvane");
  WriteText(folder / "config/Dorvane/Dorvane.ini", "[Dorvane]\nFileName=" + stored + "\n");
  host.reset();
  dlg = std::make_unique<CDorvaneDlg>();
  host = std::make_unique<framework::HeadlessHost>(*dlg);
  ASSERT_EQ(host->Text(IDC_FILE_NAME), stored);
  host->Click(IDC_READ_EEPROM);
  EXPECT_EQ(host->MessageBoxes(), std::vector<std::string>{"Fail to open input/output file!"});
  ExpectIdle();
  EXPECT_FALSE(std::filesystem::exists(cut));
  EXPECT_FALSE(std::filesystem::exists(stored));
}

TEST_F(Failures, ProgramWhoseReadBackCannotConnectEndsWithoutVerification) {
  sim::Programmer& programmer = Plug();
  Open();
  WriteText(imagePath, "0x0000 0x01\n");
  ASSERT_TRUE(host->Click(IDC_PROGRAM_EEPROM));
  // The IDs change during the write pass; the read-back takes them afresh and finds nothing.
  host->SetText(IDC_PRODUCT_ID, "0002");
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(host->MessageBoxes(), std::vector<std::string>{"Fail to connect USB device!"});
  EXPECT_EQ(programmer.Eeprom()[0], 0x01);
  ExpectIdle();
  EXPECT_EQ(ReadText(imagePath), "0x0000 0x01\n");  // the read-back never replaced it

  // A later plain Write ends without any verification message.
  host->SetText(IDC_PRODUCT_ID, "0001");
  ASSERT_TRUE(host->Click(IDC_WRITE_EEPROM));
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(host->MessageBoxes().size(), 1u);
}

}  // namespace
