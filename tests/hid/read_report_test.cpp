// Reading one reply report within the time limit.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "hid/hid_app.h"
#include "support/simulated_link.h"

namespace {

constexpr WORD kVendor = 0x1209;
constexpr WORD kProduct = 0x0001;

std::vector<std::uint8_t> Reply(std::uint8_t status, std::size_t length) {
  std::vector<std::uint8_t> report(length, 0);
  report[1] = 0x56;
  report[2] = status;
  return report;
}

struct LinkFixture {
  explicit LinkFixture(sim::ProgrammerSettings settings = {}) : programmer(settings) {
    bus.Add(programmer);
  }
  sim::Programmer programmer;
  sim::SimulatedBus bus;
  platform::hid::ScopedProviderRegistration registration{bus};
  CHidApp hid;
  BYTE buffer[CHidApp::MAX_REPORT_LENGTH] = {};
};

// Reports of 64 and 63 bytes (65 and 64 with the report-ID byte) and a short one.
TEST(ReadReport, AReportAlreadyWaitingReturnsItsCount) {
  for (const std::uint16_t length : {std::uint16_t{65}, std::uint16_t{64}, std::uint16_t{20}}) {
    SCOPED_TRACE(length);
    sim::ProgrammerSettings settings;
    settings.inputReportLength = length;
    LinkFixture link(settings);
    ASSERT_TRUE(link.hid.OpenDevice(kVendor, kProduct));
    std::vector<std::uint8_t> report = Reply(0x83, length);
    report.back() = 0xEB;
    link.programmer.InjectReport(report);
    std::vector<BYTE> buffer(CHidApp::MAX_REPORT_LENGTH + 8, 0xEE);
    EXPECT_EQ(link.hid.ReadReport(buffer.data()), length);
    EXPECT_EQ(buffer[2], 0x83);
    EXPECT_EQ(buffer[length - 1], 0xEB);
    EXPECT_EQ(buffer[length], 0xEE) << "nothing is written past the report";
  }
}

// The read waits for the reply: its length is what the completed read reports, a short reply's
// too, never a whole reply's assumed length.
TEST(ReadReport, AReportThatArrivesLaterReturnsItsCount) {
  for (const std::uint16_t length : {std::uint16_t{65}, std::uint16_t{20}, std::uint16_t{5}}) {
    SCOPED_TRACE(length);
    sim::ProgrammerSettings settings;
    settings.inputReportLength = length;
    settings.reportDelayMs = 20;
    LinkFixture link(settings);
    ASSERT_TRUE(link.hid.OpenDevice(kVendor, kProduct));
    // The read request goes out; its reply comes one report delay later.
    BYTE request[sim::kReportLength] = {0, 0x56, 0xA0, 0x00, 0x00, 0x01};
    request[22] = 0x80;
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(link.hid.m_hWrite, request, sim::kReportLength, &written, nullptr));
    EXPECT_EQ(link.hid.ReadReport(link.buffer), length);
    EXPECT_EQ(link.buffer[2], 0x81);
  }
}

TEST(ReadReport, NothingWithinTheLimitReturnsZeroAndTheNextReadStartsAfresh) {
  test_support::ShortWaits shortWaits;
  LinkFixture link;
  ASSERT_TRUE(link.hid.OpenDevice(kVendor, kProduct));
  EXPECT_EQ(link.hid.ReadReport(link.buffer), 0u);
  EXPECT_EQ(link.hid.m_bConnected, 1);
  EXPECT_TRUE(IsHandleOpen(link.hid.m_hRead));

  // Had the timed-out read stayed pending, it would take this report and the next read
  // would find nothing.
  link.programmer.InjectReport(Reply(0x90, sim::kReportLength));
  EXPECT_EQ(link.hid.ReadReport(link.buffer), sim::kReportLength);
  EXPECT_EQ(link.buffer[2], 0x90);
}

TEST(ReadReport, UnplugWhileAReadIsPendingClosesTheLink) {
  sim::ProgrammerSettings settings;
  settings.unplugAfterReports = 1;
  LinkFixture link(settings);
  ASSERT_TRUE(link.hid.OpenDevice(kVendor, kProduct));
  const HANDLE write = link.hid.m_hWrite;

  DWORD length = 99;
  std::thread reader([&] { length = link.hid.ReadReport(link.buffer); });
  // The programmer is unplugged by the first report it sees, pending read or not.
  BYTE request[sim::kReportLength] = {0, 0x12, 0xA0, 0x00, 0x00, 0x01, 0x55};
  DWORD written = 0;
  WriteFile(write, request, sim::kReportLength, &written, nullptr);
  reader.join();

  EXPECT_EQ(length, 0u);
  EXPECT_EQ(link.hid.m_bConnected, 0);
  EXPECT_EQ(link.hid.m_hRead, nullptr);
  EXPECT_EQ(link.hid.m_hWrite, nullptr);
  EXPECT_EQ(link.hid.ReadReport(link.buffer), 0u);  // at once: no handle left
}

TEST(ReadReport, WithoutAReadHandleReturnsZeroAtOnce) {
  CHidApp hid;
  BYTE buffer[CHidApp::MAX_REPORT_LENGTH] = {};
  EXPECT_EQ(hid.ReadReport(buffer), 0u);
}

}  // namespace
