// The transfer worker against the simulated programmer.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dialog/resource.h"
#include "support/lines.h"
#include "support/patterns.h"
#include "support/worker_run.h"
#include "transfer/progress_percent.h"
#include "transfer/reports.h"

namespace {

using test_support::Eventually;
using test_support::WorkerRun;
using Bytes = std::vector<std::uint8_t>;
using test_support::Pattern;
using test_support::SplitLines;

// Counts occurrences of ", ", which equals the number of byte values in a log line because each
// value is followed by one. For example, "00, 0A, FF, " gives 3, while text lines such as "Finish
// EEPROM Reading" give 0.
int ValuesInLine(const std::string& line) {
  int values = 0;
  for (std::size_t at = line.find(", "); at != std::string::npos; at = line.find(", ", at + 2)) {
    ++values;
  }
  return values;
}

// Builds a read reply: report id 0, then CMD_READ, the status byte and the data from byte 3. In
// these tests the status is 0x80 ORed with the data count, e.g. 0x90 for 16. The buffer is first
// made large enough for the data and then cut to `length`, so a short length truncates the data.
// For example, length 3 leaves only the id, command and status.
Bytes ReadReply(std::uint8_t status, const Bytes& data, std::size_t length = sim::kReportLength) {
  Bytes reply(std::max(length, data.size() + 3), 0);
  reply[1] = CMD_READ;
  reply[2] = status;
  std::copy(data.begin(), data.end(), reply.begin() + 3);
  reply.resize(length);
  return reply;
}

// An input report of 19 bytes is 3 header bytes plus 16 data bytes, so 0x000 to 0x3FF (1024 bytes)
// takes 1024 / 16 = 64 requests.
TEST(Worker, ReadPassFillsTheImageInSixtyFourRequestsAndTracesThem) {
  sim::ProgrammerSettings settings;
  settings.seed = Pattern();
  settings.inputReportLength = 19;
  WorkerRun run(settings);
  ASSERT_TRUE(run.Connect());
  run.transfer.m_pLogFile = std::tmpfile();
  run.transfer.m_pOutFile = std::tmpfile();
  run.Start(TransferDirection::Read, CMD_READ, 0x000, 0x3FF, IDC_READ_EEPROM);
  ASSERT_TRUE(run.WaitIdle());
  run.Stop();
  EXPECT_EQ(run.transfer.PassesEnded(), 1);
  // A percentage is reported once, when it changes: 1 % to 100 % of 1024 bytes in 16-byte steps.
  const auto progress = run.transfer.Progress();
  ASSERT_FALSE(progress.empty());
  for (std::size_t i = 1; i < progress.size(); ++i) {
    EXPECT_GT(progress[i].second, progress[i - 1].second);
  }
  EXPECT_EQ(progress.back(), std::make_pair(int{IDC_READ_EEPROM}, 100));

  // Request i asks for address i * 16. Its high bits go into the device address: request 20
  // (address 0x140) carries 0xA2 and 0x40.
  const auto commands = run.programmer.Commands();
  ASSERT_EQ(commands.size(), 64u);
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const WORD address = static_cast<WORD>(i * 16);
    const auto& report = commands[i].report;
    EXPECT_EQ(report[1], CMD_READ);
    EXPECT_EQ(report[2], 0xA0 | ((address >> 8) << 1)) << "request " << i;
    EXPECT_EQ(report[3], address & 0xFF) << "request " << i;
    EXPECT_EQ(report[4], 0);
    EXPECT_EQ(report[5], 16);
  }
  const auto pattern = Pattern();
  // Only the requested range is filled, and the rest of m_Image stays at its zero start.
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.begin() + 0x400, run.transfer.m_Image));
  EXPECT_TRUE(std::all_of(run.transfer.m_Image + 0x400, run.transfer.m_Image + 2048,
                          [](BYTE b) { return b == 0; }));

  // One command line of 23 values and one reply line of n + 1 values per request, then the
  // finish line.
  const auto log = SplitLines(test_support::StreamContents(run.transfer.m_pLogFile));
  // 64 requests times 2 lines, plus the finish line, gives 129. A reply line has 20 values because
  // the 19-byte report plus the byte after it are traced.
  ASSERT_EQ(log.size(), 129u);
  for (std::size_t i = 0; i < 64; ++i) {
    EXPECT_EQ(ValuesInLine(log[2 * i]), 23) << log[2 * i];
    EXPECT_EQ(ValuesInLine(log[2 * i + 1]), 20) << log[2 * i + 1];
  }
  EXPECT_EQ(log[0].substr(0, 18), "00, 56, A0, 00, 00");
  EXPECT_EQ(log[1].substr(0, 12), "00, 56, 90, ");
  EXPECT_EQ(log.back(), "Finish EEPROM Reading");

  // The output file gets one line per byte read, from 0x0000 to 0x03FF.
  const auto image = SplitLines(test_support::StreamContents(run.transfer.m_pOutFile));
  ASSERT_EQ(image.size(), 1024u);
  EXPECT_EQ(image.front().substr(0, 7), "0x0000 ");
  EXPECT_EQ(image.back().substr(0, 7), "0x03FF ");
  std::fclose(run.transfer.m_pLogFile);
  std::fclose(run.transfer.m_pOutFile);
  run.transfer.m_pLogFile = run.transfer.m_pOutFile = nullptr;
}

// The programmer delivers each 16-byte reply in pieces of at most 5 bytes. 0x100 to 0x13F is 64
// bytes, so exactly 4 requests must go out, which shows the worker never sent a new request while
// a reply was partly in.
TEST(Worker, RepliesSplitIntoSmallPiecesAreGatheredBeforeTheNextRequest) {
  sim::ProgrammerSettings settings;
  settings.seed = Pattern();
  settings.maxBytesPerReply = 5;
  WorkerRun run(settings);
  ASSERT_TRUE(run.Connect());
  run.Start(TransferDirection::Read, CMD_READ, 0x100, 0x13F, IDC_READ_EEPROM);
  ASSERT_TRUE(run.WaitIdle());
  run.Stop();
  EXPECT_EQ(run.programmer.Commands().size(), 4u);
  const auto pattern = Pattern();
  EXPECT_TRUE(std::equal(pattern.begin() + 0x100, pattern.begin() + 0x140, run.transfer.m_Image + 0x100));
}

// A programmer that answers only what the test injects.
class ScriptedReplies : public ::testing::Test {
 protected:
  // The silent programmer sends no reply of its own, so each test decides what the worker receives
  // through InjectReport.
  ScriptedReplies() : run(Silent()) {}
  static sim::ProgrammerSettings Silent() {
    sim::ProgrammerSettings settings;
    settings.silent = true;
    return settings;
  }
  // Waits for at least `count` commands, or fails after Eventually's bound.
  bool CommandsReach(std::size_t count) {
    return Eventually([&] { return run.programmer.Commands().size() >= count; });
  }
  WorkerRun run;
};

// A reply with status 0x80 and no data carries no bytes. The worker must send the identical
// request again and stay busy until the injected 16-byte reply completes the range.
TEST_F(ScriptedReplies, EmptyLastReplyRepeatsTheSameRequest) {
  ASSERT_TRUE(run.Connect());
  run.programmer.InjectReport(ReadReply(0x80, {}));
  run.Start(TransferDirection::Read, CMD_READ, 0x020, 0x02F, IDC_READ_EEPROM);
  ASSERT_TRUE(CommandsReach(2));
  const auto commands = run.programmer.Commands();
  EXPECT_EQ(commands[1].report, commands[0].report);
  EXPECT_EQ(run.transfer.m_bIdle, 0);

  run.programmer.InjectReport(ReadReply(0x90, Bytes(16, 0x5A)));
  ASSERT_TRUE(run.WaitIdle());
  EXPECT_EQ(run.transfer.m_Image[0x02F], 0x5A);
}

// Replies injected before the pass starts are waiting when the worker reads, so each read
// completes at once with the reply's own length; a read that has to wait takes 18.
TEST_F(ScriptedReplies, ReplyWithMoreBytesThanAskedStoresThemAll) {
  // The status 0x80 | 20 claims 20 bytes against the 16 asked for (0x000 to 0x00F). All 20 are
  // stored, so m_nCurAddr reaches 20 and m_Image[19] is 0xC0 + 19 = 0xD3. Since 20 is past the
  // last address, no second request follows.
  ASSERT_TRUE(run.Connect());
  Bytes twenty(20);
  for (std::size_t i = 0; i < twenty.size(); ++i) {
    twenty[i] = static_cast<std::uint8_t>(0xC0 + i);
  }
  run.programmer.InjectReport(ReadReply(0x80 | 20, twenty));
  run.Start(TransferDirection::Read, CMD_READ, 0x000, 0x00F, IDC_READ_EEPROM);
  ASSERT_TRUE(run.WaitIdle());
  EXPECT_EQ(run.transfer.m_nCurAddr, 20);
  EXPECT_EQ(run.transfer.m_Image[19], 0xD3);
  EXPECT_EQ(run.programmer.Commands().size(), 1u);
}

TEST_F(ScriptedReplies, RepliesThatFailTheChecksAreDropped) {
  ASSERT_TRUE(run.Connect());
  run.transfer.m_pLogFile = std::tmpfile();
  // The first two replies are dropped: one is only 3 bytes long, and the other is 32 bytes long
  // but claims 31 data bytes. The third is stored, so byte 0 is 0x33 and one request was enough.
  run.programmer.InjectReport(ReadReply(0x90, Bytes(16, 0x11), 3));   // n <= 3
  run.programmer.InjectReport(ReadReply(0x9F, Bytes(31, 0x22), 32));  // n < k + 2
  run.programmer.InjectReport(ReadReply(0x90, Bytes(16, 0x33)));
  run.Start(TransferDirection::Read, CMD_READ, 0x000, 0x00F, IDC_READ_EEPROM);
  ASSERT_TRUE(run.WaitIdle());
  run.Stop();
  EXPECT_EQ(run.transfer.m_Image[0], 0x33);
  EXPECT_EQ(run.programmer.Commands().size(), 1u);
  // Dropped replies leave no trace: the command, the one accepted reply, the finish line.
  EXPECT_EQ(SplitLines(test_support::StreamContents(run.transfer.m_pLogFile)).size(), 3u);
  std::fclose(run.transfer.m_pLogFile);
  run.transfer.m_pLogFile = nullptr;
}

// Devices with 64-byte and 63-byte reports: each reply fills the reply buffer (report-ID byte
// included) or all but its last byte; the line shows bytes 0 to n but never runs past the buffer.
TEST(Worker, FullLengthRepliesAreStoredAndTracedWithinTheReplyBuffer) {
  // In both cases the traced reply line holds REPORT_BUFFER_SIZE values. With a 65-byte report,
  // the injected 0xEB is the last value shown; with 64, the line ends in 00 instead.
  for (const std::uint16_t reportLength : {std::uint16_t{65}, std::uint16_t{64}}) {
    SCOPED_TRACE(reportLength);
    sim::ProgrammerSettings settings;
    settings.silent = true;
    settings.inputReportLength = reportLength;
    settings.outputReportLength = reportLength;
    WorkerRun run(settings);
    ASSERT_TRUE(run.Connect());
    run.transfer.m_pLogFile = std::tmpfile();
    Bytes reply = ReadReply(0x90, Bytes(16, 0x6C), reportLength);
    reply.back() = 0xEB;  // the report's last byte, beyond the data
    run.programmer.InjectReport(reply);
    run.Start(TransferDirection::Read, CMD_READ, 0x000, 0x00F, IDC_READ_EEPROM);
    ASSERT_TRUE(run.WaitIdle());
    run.Stop();

    const auto commands = run.programmer.Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].report.size(), reportLength);
    EXPECT_EQ(run.transfer.m_Image[0x00F], 0x6C);
    const auto log = SplitLines(test_support::StreamContents(run.transfer.m_pLogFile));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(ValuesInLine(log[1]), static_cast<int>(REPORT_BUFFER_SIZE));
    EXPECT_EQ(log[1].substr(log[1].size() - 4), reportLength == 65 ? "EB, " : "00, ");
    std::fclose(run.transfer.m_pLogFile);
    run.transfer.m_pLogFile = nullptr;
  }
}

// The first address is above the last, so there is no byte to write. The pass sends no command and
// ends once the acknowledgement injected after the start arrives.
TEST_F(ScriptedReplies, WriteWithoutDataSendsNothingAndEndsOnAnAcknowledgement) {
  ASSERT_TRUE(run.Connect());
  run.Start(TransferDirection::Write, CMD_WRITE, 0x7FFF, 0x0000, IDC_WRITE_EEPROM);
  run.programmer.InjectReport(ReadReply(0x80, {}));
  ASSERT_TRUE(run.WaitIdle());
  EXPECT_TRUE(run.programmer.Commands().empty());
}

// Chunks are at most 16 bytes. 0x005 to 0x024 is 32 bytes, giving two chunks. 0x005 to 0x025 is 33
// bytes, leaving a third chunk of 1 at 0x25. 0x0F8 to 0x107 crosses 0x100 yet goes out as one
// chunk whose address low byte is 0xF8.
TEST(Worker, WritePassSendsChunksOfAtMostSixteenBytes) {
  struct Case {
    WORD first;
    WORD last;
    std::vector<std::pair<BYTE, BYTE>> chunks;  // address low byte, count
  } cases[] = {
      {0x005, 0x024, {{0x05, 16}, {0x15, 16}}},
      {0x005, 0x025, {{0x05, 16}, {0x15, 16}, {0x25, 1}}},
      {0x0F8, 0x107, {{0xF8, 16}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.first << "-" << c.last);
    WorkerRun run;
    ASSERT_TRUE(run.Connect());
    const auto pattern = Pattern();
    std::copy(pattern.begin(), pattern.end(), run.transfer.m_Image);
    run.transfer.m_pLogFile = std::tmpfile();
    run.Start(TransferDirection::Write, CMD_WRITE, c.first, c.last, IDC_WRITE_EEPROM);
    ASSERT_TRUE(run.WaitIdle());
    run.Stop();

    const auto commands = run.programmer.Commands();
    ASSERT_EQ(commands.size(), c.chunks.size());
    for (std::size_t i = 0; i < commands.size(); ++i) {
      EXPECT_EQ(commands[i].report[1], CMD_WRITE);
      EXPECT_EQ(commands[i].report[3], c.chunks[i].first);
      EXPECT_EQ(commands[i].report[5], c.chunks[i].second);
    }
    const auto eeprom = run.programmer.Eeprom();
    // Addresses outside the written range must still read 0xFF from the programmer, so a chunk
    // sent to a wrong block shows here.
    for (WORD a = 0; a < 2048; ++a) {
      const bool written = a >= c.first && a <= c.last;
      ASSERT_EQ(eeprom[a], written ? pattern[a] : 0xFF) << "address " << a;
    }
    // Write replies are not traced: command lines and the finish line only.
    const auto log = SplitLines(test_support::StreamContents(run.transfer.m_pLogFile));
    ASSERT_EQ(log.size(), c.chunks.size() + 1);
    EXPECT_EQ(log.back(), "Finish EEPROM Writing");
    std::fclose(run.transfer.m_pLogFile);
    run.transfer.m_pLogFile = nullptr;
  }
}

// The waits are shortened, and the stop is done by hand rather than through WorkerRun::Stop. This
// keeps the thread handle, so the test can wait on it itself and read its exit code after clearing
// the run flag. Only the first request went out, and the pass is not reported as ended.
TEST(Worker, StopEndsAWorkerThatAwaitsASilentProgrammer) {
  test_support::ShortWaits shortWaits;
  sim::ProgrammerSettings settings;
  settings.silent = true;
  WorkerRun run(settings);
  ASSERT_TRUE(run.Connect());
  run.Start(TransferDirection::Read, CMD_READ, 0x000, 0x3FF, IDC_READ_EEPROM);
  ASSERT_TRUE(Eventually([&] { return !run.programmer.Commands().empty(); }));
  const HANDLE thread = run.transfer.m_hThread;
  run.transfer.m_hThread = nullptr;
  run.transfer.m_bIdle = 1;
  run.transfer.m_bRun = 0;
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 1;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 0u);
  CloseHandle(thread);
  EXPECT_EQ(run.programmer.Commands().size(), 1u);
  EXPECT_EQ(run.transfer.PassesEnded(), 0);  // stopped, not ended
}

// A link that fails under the pass ends it as disconnected, with the worker's word.
TEST(Worker, AWorkerWhoseLinkWasLostEndsItsPass) {
  // The link fails after the first report, so the worker sets m_bDisconnected, goes idle and
  // reports one ended pass. Stop then returns true because m_hThread is cleared.
  sim::ProgrammerSettings settings;
  settings.unplugAfterReports = 1;
  WorkerRun run(settings);
  ASSERT_TRUE(run.Connect());
  run.Start(TransferDirection::Read, CMD_READ, 0x000, 0x3FF, IDC_READ_EEPROM);
  ASSERT_TRUE(run.WaitIdle());
  EXPECT_EQ(run.transfer.m_bDisconnected, 1);
  EXPECT_TRUE(run.Stop());
  EXPECT_EQ(run.transfer.PassesEnded(), 1);
  EXPECT_EQ(run.programmer.Commands().size(), 1u);
}

}  // namespace

namespace {

// The percentages each kind of pass shows, at the addresses where the worker shows them.
TEST(Progress, PercentagesOfEachKindOfPass) {
  // Each percentage is the share of the range done, rounded down. For a read of 1024 bytes, 16
  // done gives 1 and 1008 gives 98. For a write of 33 bytes, 16 done gives 48. Under ProgramHalves
  // the write fills 0 to 50 and the read-back fills 50 to 100: 16 of 1024 read back still shows
  // 50, and 512 shows 75.
  struct Case {
    const char* name;
    ProgressScale scale;
    TransferDirection direction;
    WORD first;
    WORD last;
    std::vector<WORD> shownAt;  // m_nCurAddr when progress is shown
    std::vector<int> percentages;
  } cases[] = {
      {"read", ProgressScale::Whole, TransferDirection::Read, 0x000, 0x3FF, {0x010, 0x020, 0x200, 0x3F0, 0x400},
       {1, 3, 50, 98, 100}},
      {"write", ProgressScale::Whole, TransferDirection::Write, 0x005, 0x025, {0x015, 0x025, 0x026}, {48, 96, 100}},
      {"program, writing", ProgressScale::ProgramHalves, TransferDirection::Write, 0x005, 0x024, {0x015, 0x025},
       {25, 50}},
      {"program, reading back", ProgressScale::ProgramHalves, TransferDirection::Read, 0x000, 0x3FF,
       {0x000, 0x010, 0x200, 0x400}, {50, 50, 75, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> shown;
    for (const WORD current : c.shownAt) {
      shown.push_back(ProgressPercent(c.scale, c.direction, current, c.first, c.last));
    }
    EXPECT_EQ(shown, c.percentages);
  }
}

}  // namespace
