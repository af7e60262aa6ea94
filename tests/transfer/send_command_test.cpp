// Command reports as they reach the programmer and the log.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/test_transfer.h"
#include "support/simulated_link.h"
#include "transfer/addressing.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes each byte as two upper-case hex digits followed by ", ", then a line end, the same form
// LogBytes puts in the log. For example, {0x00, 0x0A} gives "00, 0A, \n", and an empty vector
// gives just "\n".
std::string LogLine(const Bytes& bytes) {
  std::string line;
  char value[8];
  for (auto b : bytes) {
    std::snprintf(value, sizeof value, "%02X, ", b);
    line += value;
  }
  return line + "\n";
}

// Members are destroyed in reverse order. So the transfer, whose destructor stops its worker, goes
// before the programmer, and the provider registration goes before the bus it was built on.
class SendCommandTest : public ::testing::Test {
 protected:
  // Each test plugs in its own programmer. The device is opened by fixed ids, not by the ids in
  // `settings` as WorkerRun does, so a test that changes those ids fails this assertion.
  void Connect(sim::ProgrammerSettings settings = {}) {
    programmer = std::make_unique<sim::Programmer>(settings);
    bus.Add(*programmer);
    transfer.m_pHid = std::make_unique<CHidApp>();
    ASSERT_TRUE(transfer.m_pHid->OpenDevice(0x1209, 0x0001));
  }
  // Tests open their log with std::tmpfile and leave it set, so it is closed here after each test.
  void TearDown() override {
    if (transfer.m_pLogFile != nullptr) {
      std::fclose(transfer.m_pLogFile);
      transfer.m_pLogFile = nullptr;
    }
  }

  sim::SimulatedBus bus;
  platform::hid::ScopedProviderRegistration registration{bus};
  std::unique_ptr<sim::Programmer> programmer;
  test_support::TestTransfer transfer;
};

// Bytes 0 to 5 of each report are the report id, the command, the device address, the address
// bytes and the count. In the block form the address's high bits go into the device address:
// 0x0120 gives 0xA0 | (1 << 1) = 0xA2, and 0x07FF gives 0xA0 | (7 << 1) = 0xAE, with byte 4 left
// at zero. In the 16-bit form, 0x0123 keeps the device address at 0xA0 and puts 0x23 in byte 3 and
// 0x01 in byte 4.
TEST_F(SendCommandTest, ReportBytesOnTheWireAndInTheLog) {
  Bytes sixteen(16);
  for (std::size_t i = 0; i < sixteen.size(); ++i) {
    sixteen[i] = static_cast<std::uint8_t>(0xF0 + i);
  }
  struct Case {
    const char* name;
    BYTE command;
    WORD eepromAddress;
    const Bytes* data;
    BYTE count;
    Bytes head;  // bytes 0 to 5
  } cases[] = {
      {"read of 16 at 0x0120", CMD_READ, 0x0120, nullptr, 16, {0x00, 0x56, 0xA2, 0x20, 0x00, 0x10}},
      {"0x07FF in the block form", CMD_READ, 0x07FF, nullptr, 1, {0x00, 0x56, 0xAE, 0xFF, 0x00, 0x01}},
      {"0x00FF in the block form", CMD_READ, 0x00FF, nullptr, 1, {0x00, 0x56, 0xA0, 0xFF, 0x00, 0x01}},
      {"16-bit form", 0x26, 0x0123, nullptr, 4, {0x00, 0x26, 0xA0, 0x23, 0x01, 0x04}},
      {"write of 16 data bytes", CMD_WRITE, 0x0005, &sixteen, 16, {0x00, 0x12, 0xA0, 0x05, 0x00, 0x10}},
  };
  Connect();
  transfer.m_pLogFile = std::tmpfile();
  std::string expectedLog;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // AddressForm splits the EEPROM address into the device address and the address argument for
    // the given command, as the worker would before calling SendCommand.
    const auto request = AddressForm(c.command, EEPROM_DEV_ADDR, c.eepromAddress);
    transfer.SendCommand(c.data ? c.data->data() : nullptr, request.address, c.command,
                    request.deviceAddress, c.count);

    // The expected report is zero-filled to the programmer's output length. Data, when present,
    // starts at byte 6, and byte 22 always holds 0x80 in every case here.
    Bytes expected(programmer->Settings().outputReportLength, 0);
    std::copy(c.head.begin(), c.head.end(), expected.begin());
    if (c.data != nullptr) {
      std::copy(c.data->begin(), c.data->end(), expected.begin() + 6);
    }
    expected[22] = 0x80;
    // Commands accumulate across the cases, so only the last one belongs to this case.
    const auto commands = programmer->Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().report, expected);
    // The log shows bytes 0 to 22 only, even when the output report is longer.
    expectedLog += LogLine(Bytes(expected.begin(), expected.begin() + 23));
  }
  // One line per case, in case order, all in the same log stream.
  EXPECT_EQ(test_support::StreamContents(transfer.m_pLogFile), expectedLog);
}

// With a 23-byte output report, byte 22 (the 0x80) is the report's last byte, and nothing is
// padded past it.
TEST_F(SendCommandTest, SendsExactlyTheOutputReportLength) {
  sim::ProgrammerSettings settings;
  settings.outputReportLength = 23;
  Connect(settings);
  transfer.SendCommand(nullptr, 0, CMD_READ, EEPROM_DEV_ADDR, 16);
  const auto commands = programmer->Commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].report.size(), 23u);
  EXPECT_EQ(commands[0].report[22], 0x80);
}

// The simulated programmer unplugs after the first report. The first send still succeeds, the
// second fails, and that failure must clear the connected flag and all three handles.
TEST_F(SendCommandTest, AFailedWriteClosesTheLink) {
  sim::ProgrammerSettings settings;
  settings.unplugAfterReports = 1;
  Connect(settings);
  transfer.SendCommand(nullptr, 0, CMD_READ, EEPROM_DEV_ADDR, 16);
  EXPECT_EQ(transfer.m_pHid->m_bConnected, 1);
  transfer.SendCommand(nullptr, 0x10, CMD_READ, EEPROM_DEV_ADDR, 16);
  EXPECT_EQ(transfer.m_pHid->m_bConnected, 0);
  EXPECT_EQ(transfer.m_pHid->m_hWrite, nullptr);
  EXPECT_EQ(transfer.m_pHid->m_hRead, nullptr);
  EXPECT_EQ(transfer.m_pHid->m_hDevice, nullptr);
}

// The write handle fails to open. The log line is written anyway with all 23 values, and nothing
// reaches the programmer. 0xA2 is passed straight in as the device address.
TEST_F(SendCommandTest, WithoutAWriteHandleTheLineIsLoggedAndNothingIsSent) {
  sim::ProgrammerSettings settings;
  settings.failWriteOpen = true;
  Connect(settings);
  transfer.m_pLogFile = std::tmpfile();
  transfer.SendCommand(nullptr, 0x20, CMD_READ, 0xA2, 16);
  EXPECT_TRUE(programmer->Commands().empty());
  EXPECT_EQ(test_support::StreamContents(transfer.m_pLogFile),
            "00, 56, A2, 20, 00, 10, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, "
            "00, 00, 80, \n");
}

// LogText takes printf-style placeholders, and both LogText and LogBytes return silently while
// m_pLogFile is null, so the first two calls leave nothing in the stream opened after them.
TEST(TransferLog, WritesNothingWhileClosedAndFormatsPlaceholders) {
  test_support::TestTransfer transfer;
  const BYTE bytes[] = {0x00, 0x0A, 0xFF};
  transfer.LogText("Start Reading EEPROM\n");  // no log open: nothing happens
  transfer.LogBytes(bytes, 3);
  transfer.m_pLogFile = std::tmpfile();
  transfer.LogText("Verification failure at [%d] byte\n", 256);
  transfer.LogText("Source is [%02X] <==> Readback is [%02X]\n", 0x00, 0xFF);
  transfer.LogBytes(bytes, 3);
  EXPECT_EQ(test_support::StreamContents(transfer.m_pLogFile),
            "Verification failure at [256] byte\n"
            "Source is [00] <==> Readback is [FF]\n"
            "00, 0A, FF, \n");
  std::fclose(transfer.m_pLogFile);
  transfer.m_pLogFile = nullptr;
}

}  // namespace
