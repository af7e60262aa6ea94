// Command reports through the real WriteFile: a file handle stands in for the programmer's
// write handle, so the bytes that would go out can be read back.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/test_transfer.h"
#include "support/temp_folder.h"
#include "transfer/addressing.h"
#include "transfer/reports.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// CREATE_ALWAYS empties any earlier file and share mode 0 keeps other opens out while the handle
// lives. The access flag decides whether WriteFile succeeds, and GENERIC_READ makes every write
// fail.
HANDLE OpenForWriting(const std::string& path, DWORD access) {
  return CreateFileA(path.c_str(), access, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

TEST(CommandReport, BytesOnTheWireFollowTheLayoutAndAddressingForm) {
  Bytes data(MAX_CHUNK_BYTES);
  // The uint8_t cast keeps the low 8 bits of 0xF0 + i, so neighbouring bytes always differ and a
  // shifted or dropped byte shows in the comparison.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0xF0 + i);
  // Traced through AddressForm: 0x07FF gives block bits (0x07 * 2) = 0x0E, so device byte 0xA0 |
  // 0x0E = 0xAE and address byte 0xFF. 0x0105 gives 0xA2 and 0x05. Command 0x26 is not the 0x10
  // form, so 0x0123 goes out whole as 0x23, 0x01 with the device byte left at 0xA0.
  struct Case {
    const char* name;
    BYTE command;
    WORD address;
    bool withData;
    BYTE count;
    Bytes head;  // bytes 0 to 5
  } cases[] = {
      {"read, block form", CMD_READ, 0x07FF, false, 16, {0x00, 0x56, 0xAE, 0xFF, 0x00, 0x10}},
      {"write, block form", CMD_WRITE, 0x0105, true, 16, {0x00, 0x12, 0xA2, 0x05, 0x00, 0x10}},
      {"16-bit form", 0x26, 0x0123, false, 4, {0x00, 0x26, 0xA0, 0x23, 0x01, 0x04}},
  };
  TempFolder folder;
  const std::string wire = folder / "wire.bin";
  // Each expected report is cut to length, so every command must put exactly
  // OutputReportByteLength bytes on the wire, whatever the buffer size.
  for (USHORT length : {USHORT{65}, USHORT{64}, USHORT{23}}) {
    SCOPED_TRACE(length);
    // A fresh transfer for each length, and CREATE_ALWAYS on the same path drops the bytes of the
    // previous length.
    test_support::TestTransfer transfer;
    transfer.m_pHid = std::make_unique<CHidApp>();
    transfer.m_pHid->m_hWrite = OpenForWriting(wire, GENERIC_WRITE);
    ASSERT_TRUE(IsHandleOpen(transfer.m_pHid->m_hWrite));
    transfer.m_pHid->m_Caps.OutputReportByteLength = length;

    Bytes expected;
    for (const Case& c : cases) {
      // The address is split here as a caller would split it, so SendCommand receives the
      // already-formed device byte and address.
      const RequestAddress request = AddressForm(c.command, EEPROM_DEV_ADDR, c.address);
      transfer.SendCommand(c.withData ? data.data() : nullptr, request.address, c.command,
                      request.deviceAddress, c.count);
      // The trailer is written after the data, so it wins wherever the two offsets overlap.
      Bytes report(REPORT_BUFFER_SIZE, 0);
      std::copy(c.head.begin(), c.head.end(), report.begin());
      if (c.withData) std::copy(data.begin(), data.end(), report.begin() + CMD_OFFSET_DATA);
      report[CMD_OFFSET_TRAILER] = REPORT_TRAILER;
      expected.insert(expected.end(), report.begin(), report.begin() + length);
    }
    transfer.m_pHid.reset();  // closes the write handle
    // The file can be read only after the reset, because share mode 0 blocks a second open.
    const std::string written = ReadText(wire);
    EXPECT_EQ(Bytes(written.begin(), written.end()), expected);
  }
}

TEST(CommandReport, AFailedWriteClosesTheLink) {
  TempFolder folder;
  test_support::TestTransfer transfer;
  transfer.m_pHid = std::make_unique<CHidApp>();
  CHidApp& hid = *transfer.m_pHid;
  hid.m_bConnected = 1;
  // Read-only access makes the report write fail, which is the path under test.
  hid.m_hWrite = OpenForWriting(folder / "read-only.bin", GENERIC_READ);  // writes fail
  // A real handle stands in for the device so that its closing can be seen as a null handle.
  hid.m_hDevice = OpenForWriting(folder / "device.bin", GENERIC_READ);
  hid.m_Caps.OutputReportByteLength = 65;
  ASSERT_TRUE(IsHandleOpen(hid.m_hWrite));

  transfer.SendCommand(nullptr, 0, CMD_READ, EEPROM_DEV_ADDR, 16);
  EXPECT_EQ(hid.m_bConnected, 0);
  EXPECT_EQ(hid.m_hWrite, nullptr);
  EXPECT_EQ(hid.m_hDevice, nullptr);
  EXPECT_EQ(hid.m_hRead, nullptr);
}

// Vendor ID 0 belongs to no USB device, so the real enumeration ends without a match and
// leaves nothing open.
TEST(DeviceLink, FindsNoDeviceForIdsNobodyHas) {
  CHidApp hid;
  EXPECT_FALSE(hid.OpenDevice(0x0000, 0x0000));
  EXPECT_EQ(hid.m_bConnected, 0);
  EXPECT_EQ(hid.m_hDevice, nullptr);
  EXPECT_EQ(hid.m_hWrite, nullptr);
  EXPECT_EQ(hid.m_hRead, nullptr);
  BYTE reply[REPORT_BUFFER_SIZE] = {};
  EXPECT_EQ(hid.ReadReport(reply), 0u);
}

}  // namespace
