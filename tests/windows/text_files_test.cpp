// Image files and the transfer log are text streams: on Windows their lines end in CR LF, and
// reading such a file gives back what was written.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dialog/dorvane_dlg.h"
#include "files/image_file.h"
#include "files/shared_stream.h"
#include "support/temp_folder.h"
#include "support/test_transfer.h"

namespace {

TEST(TextFiles, ImageFileLinesEndInCrLfAndReadBack) {
  TempFolder folder;
  const std::string path = folder / "image.txt";
  std::vector<std::uint8_t> image(IMAGE_BUFFER_SIZE, 0);
  image[0x7FD] = 0x3F;
  image[0x7FE] = 0x0A;  // a line feed as a value must not turn into a line end
  image[0x7FF] = 0xC4;

  FILE* out = OpenSharedStream(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  WriteImageFile(out, image.data(), 0x7FD, 0x7FF);
  std::fclose(out);
  EXPECT_EQ(ReadText(path), "0x07FD 0x3F\r\n0x07FE 0x0A\r\n0x07FF 0xC4\r\n");

  FILE* in = OpenSharedStream(path.c_str(), "r");
  ASSERT_NE(in, nullptr);
  std::vector<std::uint8_t> readBack(IMAGE_BUFFER_SIZE, 0);
  std::uint16_t first = 0x7FFF;
  std::uint16_t last = 0;
  EXPECT_TRUE(ReadImageFile(in, readBack.data(), first, last));
  std::fclose(in);
  EXPECT_EQ(first, 0x7FD);
  EXPECT_EQ(last, 0x7FF);
  EXPECT_EQ(readBack, image);
}

// The log goes to "HidLog.txt" in the current folder, held by this copy of the tool alone.
TEST(TextFiles, TransferLogLinesEndInCrLfAndTheLogIsHeldWhileOpen) {
  TempFolder folder;
  char previous[MAX_PATH] = {};
  ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, previous), 0u);
  ASSERT_TRUE(SetCurrentDirectoryA((folder / "").c_str()));
  {
    CDorvaneDlg dlg;
    ASSERT_TRUE(dlg.OpenLog());
    EXPECT_EQ(OpenSharedStream("HidLog.txt", "r"), nullptr);
    dlg.CloseLog();
  }
  {
    // The lines as the transfer state writes them into a log opened the dialog's way.
    test_support::TestTransfer transfer;
    transfer.m_pLogFile = OpenSharedStream("HidLog.txt", "w");
    ASSERT_NE(transfer.m_pLogFile, nullptr);
    transfer.LogText("Start Reading EEPROM\n");
    const BYTE bytes[] = {0x00, 0x56, 0xA0, 0x0D, 0x0A};
    transfer.LogBytes(bytes, 5);
    transfer.LogText("Verification failure at [%d] byte\n", 13);
    std::fclose(transfer.m_pLogFile);
    transfer.m_pLogFile = nullptr;
  }
  const std::string log = ReadText(folder / "HidLog.txt");
  SetCurrentDirectoryA(previous);
  EXPECT_EQ(log,
            "Start Reading EEPROM\r\n"
            "00, 56, A0, 0D, 0A, \r\n"
            "Verification failure at [13] byte\r\n");
}

}  // namespace
