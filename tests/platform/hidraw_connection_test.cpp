/*
 * Tests HidrawConnection over a SOCK_SEQPACKET socket pair: the fixture hands one end to Create
 * and plays the device at the other, where each send arrives as one whole report. Reads put a 0
 * report-ID byte in front of unnumbered reports, leave numbered ones as they came, and cut them to
 * the caller's capacity. A stop token that is already stopped still lets a read take a report that
 * is waiting. A blocked read ends on a report, a stop or a hang-up. Writes go out unchanged, and
 * an empty or refused write is a failure.
 */
#include "platform/hid/hidraw_connection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <stop_token>
#include <thread>
#include <vector>

namespace platform::hid {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A connection over one end of a datagram socket pair; the test plays the device at the other.
// Like hidraw, each send is one report.
class HidrawConnectionTest : public ::testing::Test {
 protected:
  // Called again by each case of a loop, so connection_ is replaced each time; an ASSERT failing
  // here returns only from this helper, not from the test.
  void Connect(bool numberedReports) {
    int ends[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    device_ = ends[1];
    connection_ = HidrawConnection::Create(ends[0], numberedReports);
    ASSERT_NE(connection_, nullptr);
  }

  // HangUp sets device_ to -1, so a test that already hung up is not closed twice.
  void TearDown() override { HangUp(); }

  void DeviceSends(const Bytes& report) {
    ASSERT_EQ(send(device_, report.data(), report.size(), 0), static_cast<ssize_t>(report.size()));
  }

  void HangUp() {
    if (device_ >= 0) {
      close(device_);
      device_ = -1;
    }
  }

  // One Read with room for `capacity` bytes; the bytes it returned.
  ReadStatus ReadReport(Bytes& report, std::stop_token stop = {}, std::size_t capacity = 64) {
    // Filled with 0xEE, then cut to the length Read reported, so the comparison sees only the
    // bytes Read claims and never the filler.
    report.assign(capacity, 0xEE);
    std::size_t length = 0;
    const ReadStatus status = connection_->Read(report.data(), capacity, &length, stop);
    report.resize(length);
    return status;
  }

  int device_ = -1;
  std::unique_ptr<HidrawConnection> connection_;
};

// Worked case three: the unnumbered {AA,BB,CC} becomes {00,AA,BB,CC}, and with room for 2 only
// {00,AA} is returned, still as a Report.
TEST_F(HidrawConnectionTest, ReturnsEveryReportWithItsIdByteFirst) {
  const struct {
    const char* name;
    bool numberedReports;
    Bytes sent;
    std::size_t capacity;
    Bytes read;
  } cases[] = {
      {"unnumbered: a 0 put in front", false, {0xAA, 0xBB, 0xCC}, 64, {0x00, 0xAA, 0xBB, 0xCC}},
      {"numbered: left as it came", true, {0x05, 0xAA, 0xBB}, 64, {0x05, 0xAA, 0xBB}},
      {"cut to the caller's room", false, {0xAA, 0xBB, 0xCC}, 2, {0x00, 0xAA}},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    // Each case reconnects and hangs up at its end, so no report left from one case can reach the
    // next.
    Connect(testCase.numberedReports);
    DeviceSends(testCase.sent);
    Bytes report;
    EXPECT_EQ(ReadReport(report, {}, testCase.capacity), ReadStatus::Report);
    EXPECT_EQ(report, testCase.read);
    HangUp();
  }
}

// With the stop already asked, Read does not block: a waiting report is returned, and with none
// waiting it returns Stopped with a length of 0.
TEST_F(HidrawConnectionTest, StoppedTokenPollsForAWaitingReport) {
  Connect(false);
  std::stop_source stopped;
  stopped.request_stop();
  Bytes report;

  DeviceSends({0x11, 0x22});
  EXPECT_EQ(ReadReport(report, stopped.get_token()), ReadStatus::Report);
  EXPECT_EQ(report, (Bytes{0x00, 0x11, 0x22}));

  EXPECT_EQ(ReadReport(report, stopped.get_token()), ReadStatus::Stopped);
  EXPECT_TRUE(report.empty());
}

TEST_F(HidrawConnectionTest, BlockedReadEndsWithAReportOrAStop) {
  Connect(true);
  Bytes report;
  ReadStatus status = ReadStatus::Gone;

  // The reader blocks until the device sends; status starts at Gone, so Report can only come from
  // this read.
  std::thread reader([&] { status = ReadReport(report); });
  DeviceSends({0x01, 0x42});
  reader.join();
  EXPECT_EQ(status, ReadStatus::Report);
  EXPECT_EQ(report, (Bytes{0x01, 0x42}));

  std::stop_source stop;
  reader = std::thread([&] { status = ReadReport(report, stop.get_token()); });
  stop.request_stop();
  reader.join();
  EXPECT_EQ(status, ReadStatus::Stopped);

  // A wake-up left from the stop must not end the next read early.
  reader = std::thread([&] { status = ReadReport(report); });
  DeviceSends({0x02, 0x43});
  reader.join();
  EXPECT_EQ(status, ReadStatus::Report);
  EXPECT_EQ(report, (Bytes{0x02, 0x43}));
}

// Closing the device end wakes a blocked read with Gone, and every later read returns Gone at once
// instead of blocking.
TEST_F(HidrawConnectionTest, HangUpMakesTheDeviceGone) {
  Connect(false);
  Bytes report;
  ReadStatus status = ReadStatus::Report;
  std::thread reader([&] { status = ReadReport(report); });
  HangUp();
  reader.join();
  EXPECT_EQ(status, ReadStatus::Gone);
  EXPECT_EQ(ReadReport(report), ReadStatus::Gone);
}

TEST_F(HidrawConnectionTest, WritesTheReportAsItIs) {
  Connect(false);
  const Bytes report = {0x00, 0x10, 0x20, 0x30};
  ASSERT_TRUE(connection_->Write(report.data(), report.size()));
  std::array<std::uint8_t, 16> received{};
  ASSERT_EQ(recv(device_, received.data(), received.size(), 0),
            static_cast<ssize_t>(report.size()));
  EXPECT_TRUE(std::equal(report.begin(), report.end(), received.begin()));

  // A zero-length write is refused rather than sent as an empty report.
  EXPECT_FALSE(connection_->Write(report.data(), 0));
}

// /dev/null opened read-only makes the write call fail, and Write must report that as false.
TEST(HidrawConnectionWriteTest, RefusedWriteIsAFailure) {
  const int readOnly = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(readOnly, 0);
  const auto connection = HidrawConnection::Create(readOnly, false);
  ASSERT_NE(connection, nullptr);
  const std::uint8_t report[] = {0x00, 0x01};
  EXPECT_FALSE(connection->Write(report, sizeof report));
}

}  // namespace
}  // namespace platform::hid
