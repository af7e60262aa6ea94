// The simulated programmer as the system sees it: command reports in, reply reports out.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "sim_link.h"

namespace sim_test {
namespace {

// Checks one read reply: layout, status, the data at `address` and the zero padding.
void ExpectReadReply(const Reply& reply, std::size_t reportLength, std::uint8_t command,
                     std::size_t address, unsigned carried, bool last) {
  // These ASSERTs return only from this helper, so the calling test goes on with the next reply.
  ASSERT_EQ(reply.status, ReadStatus::Report);
  ASSERT_EQ(reply.bytes.size(), reportLength);
  // Layout: byte 0 is zero (no report ID), byte 1 echoes the command, and byte 2 holds the data
  // count with 0x80 set on the final reply. The data follows from byte 3. For example, a final
  // reply carrying 4 bytes has 0x84 in byte 2.
  EXPECT_EQ(reply.bytes[0], 0);
  EXPECT_EQ(reply.bytes[1], command);
  EXPECT_EQ(reply.bytes[2], (last ? 0x80 : 0) | carried);
  const sim::EepromImage pattern = Pattern();
  for (unsigned i = 0; i < carried; ++i) {
    // The modulo follows a read that runs past the end of the image back round to address 0.
    EXPECT_EQ(reply.bytes[3 + i], pattern[(address + i) % sim::kEepromSize]) << "byte " << i;
  }
  // Every byte after the carried data must be zero padding up to the report length.
  EXPECT_TRUE(std::all_of(reply.bytes.begin() + 3 + carried, reply.bytes.end(),
                          [](std::uint8_t b) { return b == 0; }));
}

// The reply to a write, or to a request the programmer does not carry out: the final bit set, no
// data, zeros after.
void ExpectEmptyFinalReply(const Reply& reply, std::uint8_t command) {
  ASSERT_EQ(reply.status, ReadStatus::Report);
  ASSERT_GE(reply.bytes.size(), 3u);
  EXPECT_EQ(reply.bytes[1], command);
  EXPECT_EQ(reply.bytes[2], 0x80);
  EXPECT_TRUE(std::all_of(reply.bytes.begin() + 3, reply.bytes.end(),
                          [](std::uint8_t b) { return b == 0; }));
}

struct SplitCase {
  const char* name;
  unsigned maxBytesPerReply;
  std::uint16_t inputReportLength;
  std::uint8_t count;
  // Sums to `count`; only the last entry is expected to carry the final bit.
  std::vector<unsigned> carried;  // data bytes in each reply, in order
};

class ReadReplies : public ::testing::TestWithParam<SplitCase> {};

// The request at 0x1F8 runs from block 1 into block 2 at 0x200.
TEST_P(ReadReplies, CarryTheRequestedBytesInPiecesEndingWithTheLastBit) {
  const SplitCase& c = GetParam();
  sim::ProgrammerSettings settings = Seeded();
  settings.maxBytesPerReply = c.maxBytesPerReply;
  settings.inputReportLength = c.inputReportLength;
  Rig rig(settings);

  // Device byte 0xA2 selects block 1 and the low byte is 0xF8, giving address 0x1F8.
  ASSERT_TRUE(rig.Send(Command(kRead, 0xA2, 0xF8, 0x00, c.count)));
  std::size_t address = 0x1F8;
  for (std::size_t i = 0; i < c.carried.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectReadReply(Poll(*rig.reader), c.inputReportLength, kRead, address, c.carried[i],
                    i + 1 == c.carried.size());
    address += c.carried[i];
  }
  // Nothing follows the final reply.
  EXPECT_EQ(Poll(*rig.reader).status, ReadStatus::Stopped);
}

// "fives" splits 16 bytes at 5 per reply into 5, 5, 5, 1. "up_to_31" shows that a limit above the
// request changes nothing. In "what_fits", the 3 header bytes leave 5 data bytes in an 8-byte
// report, so the limit of 16 gives way to 5 per reply.
INSTANTIATE_TEST_SUITE_P(
    Splits, ReadReplies,
    ::testing::Values(SplitCase{"whole", 16, sim::kReportLength, 16, {16}},
                      SplitCase{"fives", 5, 64, 16, {5, 5, 5, 1}},
                      SplitCase{"up_to_31", 31, sim::kReportLength, 16, {16}},
                      SplitCase{"singles", 1, sim::kReportLength, 3, {1, 1, 1}},
                      SplitCase{"one_byte", 16, sim::kReportLength, 1, {1}},
                      // Only 5 data bytes fit in an 8-byte report.
                      SplitCase{"what_fits", 16, 8, 16, {5, 5, 5, 1}}),
    CaseName());

struct AddressCase {
  const char* name;
  std::uint8_t command;
  std::uint8_t deviceAddress;
  std::uint8_t low;
  std::uint8_t high;
  std::size_t address;
};

class Addressing : public ::testing::TestWithParam<AddressCase> {};

TEST_P(Addressing, ReadsAtTheAddressTheCommandNames) {
  const AddressCase& c = GetParam();
  Rig rig(Seeded());
  ASSERT_TRUE(rig.Send(Command(c.command, c.deviceAddress, c.low, c.high, 4)));
  ExpectReadReply(Poll(*rig.reader), sim::kReportLength, c.command, c.address, 4, true);
}

// The block is (deviceAddress >> 1) & 7 and is added as 0x100 times the block to the low byte:
// 0xA2 with 0x20 gives 0x120, and 0xAE with 0xF0 gives 0x7F0. In the two-byte forms, high:low is
// kept modulo 0x800, so a high byte of 0x0D with 0x34 gives 0x534, just as 0x05 does.
INSTANTIATE_TEST_SUITE_P(
    Forms, Addressing,
    ::testing::Values(
        // Block bits in the device address byte; the high byte is not looked at.
        AddressCase{"block0", kRead, 0xA0, 0x20, 0x00, 0x020},
        AddressCase{"block1", kRead, 0xA2, 0x20, 0x00, 0x120},
        AddressCase{"block2", kRead, 0xA4, 0x00, 0x00, 0x200},
        AddressCase{"block3", kRead, 0xA6, 0xFF, 0x00, 0x3FF},
        AddressCase{"block7", kRead, 0xAE, 0xF0, 0x00, 0x7F0},
        AddressCase{"high_byte_ignored", kRead, 0xA2, 0x20, 0x05, 0x120},
        // The last byte, and the read wrapping round to address 0.
        AddressCase{"last_byte_then_wrap", kRead, 0xAE, 0xFF, 0x00, 0x7FF},
        // Two-byte form (0x30-field not 0x10): block bits ignored, addresses wrap.
        AddressCase{"two_byte", 0x66, 0xA0, 0x34, 0x05, 0x534},
        AddressCase{"two_byte_no_block_bits", 0x66, 0xAE, 0x10, 0x00, 0x010},
        AddressCase{"form_00", 0x46, 0xA0, 0xFF, 0x07, 0x7FF},
        AddressCase{"two_byte_wraps", 0x76, 0xA0, 0x34, 0x0D, 0x534}),
    CaseName());

class Writes : public ::testing::TestWithParam<bool> {};

// The write at 0x7FC wraps round to address 0.
TEST_P(Writes, AreAcknowledgedOnceAndStoredUnlessProtected) {
  const bool writeProtected = GetParam();
  sim::ProgrammerSettings settings;
  settings.writeProtected = writeProtected;
  Rig rig(settings);
  const Bytes data{1, 2, 3, 4, 5, 6, 7, 8};
  // 0xAE is block 7 and 0xFC is the low byte, so the 8 bytes fill 0x7FC to 0x7FF and then 0x000 to
  // 0x003.
  const Bytes report = Command(kWrite, 0xAE, 0xFC, 0x00, 8, data);

  ASSERT_TRUE(rig.Send(report));
  ExpectEmptyFinalReply(Poll(*rig.reader), kWrite);
  EXPECT_EQ(Poll(*rig.reader).status, ReadStatus::Stopped);

  sim::EepromImage expected;
  // An unseeded programmer starts with every EEPROM byte at 0xFF.
  expected.fill(0xFF);
  if (!writeProtected) {
    for (std::size_t i = 0; i < data.size(); ++i) expected[(0x7FC + i) % 0x800] = data[i];
  }
  EXPECT_EQ(rig.programmer.Eeprom(), expected);
  // The command is recorded whether or not it was stored, with the report unchanged.
  ASSERT_EQ(rig.programmer.Commands().size(), 1u);
  EXPECT_EQ(rig.programmer.Commands()[0].report, report);
}

INSTANTIATE_TEST_SUITE_P(Protection, Writes, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "protected" : "writable");
});

// The write fills 0x380 to 0x382 in block 3, and the read of 5 starts at 0x37F. Byte 2 is 0x85
// (final, 5 bytes), followed by 0xFF, the three written bytes and 0xFF again. The write's
// acknowledgement is polled first because it was sent first.
TEST(Writes, StoreInTheBlockTheDeviceAddressNamesAndReadBack) {
  Rig rig;
  const Bytes data{0x11, 0x22, 0x33};
  ASSERT_TRUE(rig.Send(Command(kWrite, 0xA6, 0x80, 0x00, 3, data)));
  ASSERT_TRUE(rig.Send(Command(kRead, 0xA6, 0x7F, 0x00, 5)));
  ExpectEmptyFinalReply(Poll(*rig.reader), kWrite);
  const Reply reply = Poll(*rig.reader);
  ASSERT_EQ(reply.status, ReadStatus::Report);
  EXPECT_EQ(Bytes(reply.bytes.begin() + 2, reply.bytes.begin() + 8),
            (Bytes{0x85, 0xFF, 0x11, 0x22, 0x33, 0xFF}));
}

struct OtherRequestCase {
  const char* name;
  std::uint8_t command;
  std::uint8_t count;
};

class OtherRequests : public ::testing::TestWithParam<OtherRequestCase> {};

// A count of 0 or above 16, or an unknown command, gets only the empty final reply and leaves the
// seeded pattern untouched.
TEST_P(OtherRequests, GetOneEmptyFinalReplyAndChangeNothing) {
  const OtherRequestCase& c = GetParam();
  Rig rig(Seeded());
  ASSERT_TRUE(rig.Send(Command(c.command, 0xA0, 0x00, 0x00, c.count, Bytes(16, 0x42))));
  ExpectEmptyFinalReply(Poll(*rig.reader), c.command);
  EXPECT_EQ(Poll(*rig.reader).status, ReadStatus::Stopped);
  EXPECT_EQ(rig.programmer.Eeprom(), Pattern());
}

INSTANTIATE_TEST_SUITE_P(Cases, OtherRequests,
                         ::testing::Values(OtherRequestCase{"unknown", 0x99, 16},
                                           OtherRequestCase{"zero", 0x00, 1},
                                           OtherRequestCase{"read_none", kRead, 0},
                                           OtherRequestCase{"read_17", kRead, 17},
                                           OtherRequestCase{"write_none", kWrite, 0},
                                           OtherRequestCase{"write_17", kWrite, 17}),
                         CaseName());

struct RefusedCase {
  const char* name;
  Bytes report;
  bool throughReader;
};

class RefusedReports : public ::testing::TestWithParam<RefusedCase> {};

// A refused write returns false, is not recorded and queues no reply. The next valid command still
// gets its reply.
TEST_P(RefusedReports, AreNotTakenAndLeaveTheLinkWorking) {
  const RefusedCase& c = GetParam();
  Rig rig;
  // Writes through a channel opened for reading are refused even when the report is well formed.
  Connection& channel = c.throughReader ? *rig.reader : *rig.writer;
  EXPECT_FALSE(channel.Write(c.report.data(), c.report.size()));
  EXPECT_TRUE(rig.programmer.Commands().empty());
  EXPECT_EQ(Poll(*rig.reader).status, ReadStatus::Stopped);

  ASSERT_TRUE(rig.Send(Command(kRead, 0xA0, 0, 0, 1)));
  EXPECT_EQ(Poll(*rig.reader).status, ReadStatus::Report);
}

// A non-zero first byte makes the report a numbered one, which the programmer refuses.
Bytes WithReportId(std::uint8_t id) {
  Bytes report = Command(kRead, 0xA0, 0, 0, 1);
  report[0] = id;
  return report;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedReports,
    ::testing::Values(RefusedCase{"short", Command(kRead, 0xA0, 0, 0, 1, {}, sim::kReportLength - 1),
                                  false},
                      RefusedCase{"long", Command(kRead, 0xA0, 0, 0, 1, {}, sim::kReportLength + 1),
                                  false},
                      RefusedCase{"numbered", WithReportId(1), false},
                      RefusedCase{"read_channel", Command(kRead, 0xA0, 0, 0, 1), true}),
    CaseName());

TEST(ReadChannel, OpenedForWritingHasNothingToRead) {
  Rig rig;
  ASSERT_TRUE(rig.Send(Command(kRead, 0xA0, 0, 0, 1)));
  // A channel opened for writing has no read side: polling it gives Gone, not the reply queued for
  // the reader.
  EXPECT_EQ(Poll(*rig.writer).status, ReadStatus::Gone);
}

// A silent programmer records both commands but stores nothing, so byte 0 keeps its 0xFF, and it
// queues no reply.
TEST(SilentProgrammer, RecordsCommandsButStoresAndAnswersNothing) {
  sim::ProgrammerSettings settings;
  settings.silent = true;
  Rig rig(settings);
  ASSERT_TRUE(rig.Send(Command(kWrite, 0xA0, 0x00, 0x00, 2, {1, 2})));
  ASSERT_TRUE(rig.Send(Command(kRead, 0xA0, 0x00, 0x00, 2)));
  EXPECT_EQ(rig.programmer.Commands().size(), 2u);
  EXPECT_EQ(rig.programmer.Eeprom()[0], 0xFF);
  EXPECT_EQ(Poll(*rig.reader).status, ReadStatus::Stopped);
}

struct UnplugCase {
  const char* name;
  unsigned limit;
  unsigned maxBytesPerReply;
  // How many replies to that request arrive before the limit is reached.
  unsigned repliesBeforeFailure;  // of the 16-byte read request sent first
  bool failsWithinFirstRequest;
};

class Unplug : public ::testing::TestWithParam<UnplugCase> {};

// The limit counts the command and every reply as reports. A limit of 1 unplugs at the command; 2
// lets one reply out; 3 with 4-byte replies lets two out. A limit of 4 with 8-byte replies uses 3
// reports on the first request, so the next command is the fourth.
TEST_P(Unplug, EndsTheLinkAfterTheGivenNumberOfReports) {
  const UnplugCase& c = GetParam();
  sim::ProgrammerSettings settings = Seeded();
  settings.maxBytesPerReply = c.maxBytesPerReply;
  settings.unplugAfterReports = c.limit;
  Rig rig(settings);

  ASSERT_TRUE(rig.Send(Command(kRead, 0xA0, 0x00, 0x00, 16)));
  for (unsigned i = 0; i < c.repliesBeforeFailure; ++i) {
    // Reply i carries maxBytesPerReply bytes from address i times that size; only the one that
    // completes 16 bytes is final.
    ExpectReadReply(Poll(*rig.reader), sim::kReportLength, kRead, i * c.maxBytesPerReply,
                    c.maxBytesPerReply, (i + 1) * c.maxBytesPerReply == 16);
  }
  if (!c.failsWithinFirstRequest) {
    // Still present; the next command is the last report it counts.
    EXPECT_FALSE(rig.programmer.Unplugged());
    EXPECT_EQ(Poll(*rig.reader).status, ReadStatus::Stopped);
    EXPECT_TRUE(rig.Send(Command(kRead, 0xA0, 0x00, 0x00, 16)));
  }

  // Once unplugged, reads give Gone and sends fail. The interface also leaves the bus: List is
  // empty, Query fails and Open gives NotFound.
  EXPECT_TRUE(rig.programmer.Unplugged());
  EXPECT_EQ(Poll(*rig.reader).status, ReadStatus::Gone);
  EXPECT_EQ(Wait(*rig.reader).status, ReadStatus::Gone);
  EXPECT_FALSE(rig.Send(Command(kRead, 0xA0, 0x00, 0x00, 16)));
  EXPECT_TRUE(rig.bus.List().empty());
  platform::hid::InterfaceInfo info;
  EXPECT_FALSE(rig.bus.Query(rig.path, info));
  OpenResult result = OpenResult::Opened;
  EXPECT_EQ(rig.bus.Open(rig.path, false, result), nullptr);
  EXPECT_EQ(result, OpenResult::NotFound);
}

INSTANTIATE_TEST_SUITE_P(Limits, Unplug,
                         ::testing::Values(UnplugCase{"at_the_command", 1, 8, 0, true},
                                           UnplugCase{"after_a_reply", 2, 8, 1, true},
                                           UnplugCase{"mid_request", 3, 4, 2, true},
                                           UnplugCase{"at_the_next_command", 4, 8, 2, false}),
                         CaseName());

TEST(Unplug, EndsAReadThatIsWaiting) {
  sim::ProgrammerSettings settings;
  settings.unplugAfterReports = 1;  // the next command
  Rig rig(settings);
  // The read is already waiting when the command arrives, so the unplug has to end a blocked read
  // rather than an idle one.
  PendingRead pending(rig.programmer, *rig.reader);
  EXPECT_TRUE(rig.Send(Command(kRead, 0xA0, 0x00, 0x00, 16)));
  EXPECT_EQ(pending.Result().status, ReadStatus::Gone);
}

struct OpenFailureCase {
  const char* name;
  bool failWriteOpen;
  bool failReadOpen;
};

class OpenFailures : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(OpenFailures, FailOnlyTheirDirectionWhileTheInterfaceStaysListed) {
  const OpenFailureCase& c = GetParam();
  sim::ProgrammerSettings settings;
  settings.failWriteOpen = c.failWriteOpen;
  settings.failReadOpen = c.failReadOpen;
  sim::Programmer programmer(settings);
  sim::SimulatedBus bus;
  const std::string path = bus.Add(programmer);

  EXPECT_EQ(bus.List(), std::vector<std::string>{path});
  platform::hid::InterfaceInfo info;
  EXPECT_TRUE(bus.Query(path, info));
  for (bool forWrite : {true, false}) {
    // Only the direction set to fail gets Failed and a null connection; the other one still opens.
    const bool fails = forWrite ? c.failWriteOpen : c.failReadOpen;
    OpenResult result = OpenResult::NotFound;
    const auto connection = bus.Open(path, forWrite, result);
    EXPECT_EQ(result, fails ? OpenResult::Failed : OpenResult::Opened) << forWrite;
    EXPECT_EQ(connection == nullptr, fails) << forWrite;
  }
}

INSTANTIATE_TEST_SUITE_P(Directions, OpenFailures,
                         ::testing::Values(OpenFailureCase{"write", true, false},
                                           OpenFailureCase{"read", false, true}),
                         CaseName());

// `later` opens after the first reply was queued, so it sees nothing from that request. Both
// channels then get the second reply and the injected report, in that order. Meanwhile the
// original reader still has the first reply ahead of them.
TEST(ReadChannels, EachGetsOnlyWhatWasSentWhileItWasOpen) {
  Rig rig(Seeded());
  ASSERT_TRUE(rig.Send(Command(kRead, 0xA0, 0x10, 0x00, 1)));
  auto later = rig.Open(false);
  EXPECT_EQ(Poll(*later).status, ReadStatus::Stopped);

  ASSERT_TRUE(rig.Send(Command(kRead, 0xA0, 0x20, 0x00, 1)));
  rig.programmer.InjectReport({0, 0xAB, 0x80});
  ExpectReadReply(Poll(*rig.reader), sim::kReportLength, kRead, 0x10, 1, true);
  for (Connection* channel : {rig.reader.get(), later.get()}) {
    ExpectReadReply(Poll(*channel), sim::kReportLength, kRead, 0x20, 1, true);
    const Reply injected = Poll(*channel);
    EXPECT_EQ(injected.status, ReadStatus::Report);
    EXPECT_EQ(injected.bytes, (Bytes{0, 0xAB, 0x80}));
    EXPECT_EQ(Poll(*channel).status, ReadStatus::Stopped);
  }
}

TEST(ReadChannels, ClosingOneLeavesTheOthersFed) {
  Rig rig;
  ASSERT_TRUE(rig.Send(Command(kRead, 0xA0, 0x00, 0x00, 1)));
  auto other = rig.Open(false);
  // Destroying one read channel while its reply is unread must not take replies from the other.
  rig.reader.reset();  // with a reply still queued
  ASSERT_TRUE(rig.Send(Command(kRead, 0xA0, 0x00, 0x00, 1)));
  EXPECT_EQ(Poll(*other).status, ReadStatus::Report);
}

TEST(Reading, AWaitingReadEndsWhenStopped) {
  Rig rig;
  PendingRead pending(rig.programmer, *rig.reader);
  // WaitingReads counts reads blocked inside the programmer; stopping one both ends it with
  // Stopped and removes it from the count.
  EXPECT_EQ(rig.programmer.WaitingReads(), 1u);
  pending.Stop();
  EXPECT_EQ(pending.Result().status, ReadStatus::Stopped);
  EXPECT_EQ(rig.programmer.WaitingReads(), 0u);
}

TEST(Reading, AWaitingReadTakesWhatTheProgrammerSends) {
  Rig rig(Seeded());
  {
    PendingRead pending(rig.programmer, *rig.reader);
    EXPECT_TRUE(rig.Send(Command(kRead, 0xA2, 0x00, 0x00, 1)));
    ExpectReadReply(pending.Result(), sim::kReportLength, kRead, 0x100, 1, true);
  }
  // A second waiting read on the same channel, started after the first has been destroyed, takes
  // an injected report just as the first took a reply.
  PendingRead pending(rig.programmer, *rig.reader);
  rig.programmer.InjectReport({0, 0x01, 0x80});
  EXPECT_EQ(pending.Result().bytes, (Bytes{0, 0x01, 0x80}));
}

TEST(Reading, TruncatesToTheCallersBuffer) {
  Rig rig(Seeded());
  ASSERT_TRUE(rig.Send(Command(kRead, 0xA0, 0x00, 0x00, 4)));
  std::uint8_t buffer[5] = {};
  std::size_t length = 0;
  std::stop_source stopped;
  // A stop is requested before the read, yet the queued report is still returned, so queued data
  // comes ahead of the stop.
  stopped.request_stop();
  ASSERT_EQ(rig.reader->Read(buffer, sizeof buffer, &length, stopped.get_token()),
            ReadStatus::Report);
  // The 7-byte reply (3 header bytes plus 4 data bytes) is cut to the 5-byte buffer. Byte 2 still
  // reads 0x84 and byte 4 is the second data byte, Pattern()[1].
  EXPECT_EQ(length, sizeof buffer);
  EXPECT_EQ(buffer[2], 0x84);
  EXPECT_EQ(buffer[4], Pattern()[1]);
}

// A reply of the wrong length: every report the programmer sends is cut or padded to the set
// length, the acknowledgement of a write as well as a read's data.
TEST(ReplyLength, CutsOrPadsEveryReportItSends) {
  const struct {
    const char* name;
    std::uint16_t length;
  } cases[] = {{"header_only", 3}, {"cut_in_the_data", 5}, {"padded", 80}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::ProgrammerSettings settings = Seeded();
    settings.replyLength = c.length;
    Rig rig(settings);
    ASSERT_TRUE(rig.Send(Command(kRead, 0xA0, 0x00, 0x00, 4)));
    ASSERT_TRUE(rig.Send(Command(kWrite, 0xA0, 0x10, 0x00, 1, {0x42})));
    const Reply read = Poll(*rig.reader);
    ASSERT_EQ(read.status, ReadStatus::Report);
    // With 3 bytes only the header is left, so the data byte is checked only for the longer
    // lengths.
    ASSERT_EQ(read.bytes.size(), c.length);
    EXPECT_EQ(read.bytes[2], 0x84);
    if (c.length > 3) {
      EXPECT_EQ(read.bytes[3], Pattern()[0]);
    }
    const Reply acknowledged = Poll(*rig.reader);
    ASSERT_EQ(acknowledged.status, ReadStatus::Report);
    EXPECT_EQ(acknowledged.bytes.size(), c.length);
    EXPECT_EQ(acknowledged.bytes[2], 0x80);
  }
}

// The part's pass has ended once the host has closed every channel after opening one for
// writing, whether or not it sent a command: a pass stopped before its first request (a
// --timeout spent waiting for the store) lets go of the part too. A read channel alone is no
// pass.
TEST(Release, FollowsTheLastChannelOfAPassCommandOrNot) {
  const struct {
    const char* name;
    bool write;
    bool read;
    bool command;
    int released;
  } cases[] = {{"read_only", false, true, false, 0},
               {"write_without_command", true, false, false, 1},
               {"write_and_read_without_command", true, true, false, 1},
               {"write_with_command", true, true, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Programmer programmer;
    sim::SimulatedBus bus;
    const std::string path = bus.Add(programmer);
    int released = 0;
    // Counts each time the programmer reports that its pass has ended.
    programmer.OnReleased([&] { ++released; });
    {
      OpenResult result = OpenResult::Failed;
      std::unique_ptr<Connection> writer = c.write ? bus.Open(path, true, result) : nullptr;
      std::unique_ptr<Connection> reader = c.read ? bus.Open(path, false, result) : nullptr;
      if (c.command) {
        const Bytes report = Command(kRead, 0xA0, 0, 0, 1);
        ASSERT_TRUE(writer->Write(report.data(), report.size()));
      }
      // Release must wait until the inner scope's channels are destroyed.
      EXPECT_EQ(released, 0) << "while a channel is open";
    }
    EXPECT_EQ(released, c.released);
  }
}

// Each command carries the time it reached the programmer, for figures such as the time from a
// plug to the first request.
TEST(Commands, CarryTheTimeTheyArrived) {
  Rig rig;
  const auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(rig.Send(Command(kRead, 0xA0, 0x00, 0x00, 1)));
  const auto between = std::chrono::steady_clock::now();
  ASSERT_TRUE(rig.Send(Command(kRead, 0xA0, 0x01, 0x00, 1)));
  const auto after = std::chrono::steady_clock::now();
  const std::vector<sim::ReceivedCommand> commands = rig.programmer.Commands();
  ASSERT_EQ(commands.size(), 2u);
  // Each timestamp falls between the clock readings taken just before and just after its own Send.
  EXPECT_GE(commands[0].received, before);
  EXPECT_LE(commands[0].received, between);
  EXPECT_GE(commands[1].received, between);
  EXPECT_LE(commands[1].received, after);
}

struct DelayCase {
  const char* name;
  std::uint8_t command;
  unsigned reportDelayMs;
  unsigned writeDelayMs;
  bool readyAtOnce;
};

class Delays : public ::testing::TestWithParam<DelayCase> {};

// The long delays are never waited out: they only show that the reply is held back.
TEST_P(Delays, HoldBackTheReplyWithoutHoldingUpTheSender) {
  const DelayCase& c = GetParam();
  sim::ProgrammerSettings settings;
  settings.reportDelayMs = c.reportDelayMs;
  settings.writeDelayMs = c.writeDelayMs;
  Rig rig(settings);
  ASSERT_TRUE(rig.Send(Command(c.command, 0xA0, 0x00, 0x00, 1, {0x5A})));
  EXPECT_EQ(Poll(*rig.reader).status, c.readyAtOnce ? ReadStatus::Report : ReadStatus::Stopped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Delays,
    ::testing::Values(DelayCase{"none", kRead, 0, 0, true},
                      DelayCase{"read_skips_write_cycle", kRead, 0, 600000, true},
                      DelayCase{"read_frame", kRead, 600000, 0, false},
                      DelayCase{"write_cycle", kWrite, 0, 600000, false},
                      DelayCase{"write_frame", kWrite, 600000, 0, false}),
    CaseName());

// Wait blocks until each delayed reply is ready. The read's two 8-byte pieces come before the
// write's acknowledgement, in the order the commands were sent.
TEST(Delays, AWaitingReadGetsTheRepliesInOrderWhenReady) {
  sim::ProgrammerSettings settings = Seeded();
  settings.reportDelayMs = 10;
  settings.writeDelayMs = 10;
  settings.maxBytesPerReply = 8;
  Rig rig(settings);
  ASSERT_TRUE(rig.Send(Command(kRead, 0xA0, 0x00, 0x00, 16)));
  ASSERT_TRUE(rig.Send(Command(kWrite, 0xA0, 0x00, 0x00, 1, {0x5A})));
  ExpectReadReply(Wait(*rig.reader), sim::kReportLength, kRead, 0, 8, false);
  ExpectReadReply(Wait(*rig.reader), sim::kReportLength, kRead, 8, 8, true);
  ExpectEmptyFinalReply(Wait(*rig.reader), kWrite);
}

// A sender, a reader and an observer on three threads, as the worker, the overlapped read and
// the test use the programmer.
TEST(Threads, ShareTheProgrammerSafely) {
  Rig rig(Seeded());
  constexpr unsigned kRequests = 64;
  std::atomic<bool> sent = false;
  std::thread sender([&] {
    for (unsigned i = 0; i < kRequests; ++i) {
      // Addresses step by 16 up to 63 times 16 = 0x3F0. Bits above the low byte go into the block
      // bits of the device byte, and the cast keeps only the low byte.
      const unsigned address = i * 16;
      EXPECT_TRUE(rig.Send(Command(kRead, static_cast<std::uint8_t>(0xA0 | ((address >> 8) << 1)),
                                   static_cast<std::uint8_t>(address), 0, 16)));
    }
    sent = true;
  });
  Bytes received;
  std::thread reader([&] {
    for (unsigned i = 0; i < kRequests; ++i) {
      const Reply reply = Wait(*rig.reader);
      // A reply that is not a report ends this thread early, leaving `received` short so the final
      // comparison fails.
      if (reply.status != ReadStatus::Report) return;
      // Bytes 3 to 18 are the 16 data bytes of each reply.
      received.insert(received.end(), reply.bytes.begin() + 3, reply.bytes.begin() + 19);
    }
  });
  // While the sender runs, this thread keeps reading the programmer's state: read requests must
  // never change the EEPROM, unplug the programmer or take it off the bus.
  while (!sent) {
    EXPECT_EQ(rig.programmer.Eeprom(), Pattern());
    EXPECT_FALSE(rig.programmer.Unplugged());
    EXPECT_EQ(rig.bus.List().size(), 1u);
  }
  sender.join();
  reader.join();
  const sim::EepromImage pattern = Pattern();
  // All 64 replies, in order, rebuild the first 1024 bytes of the seeded pattern.
  EXPECT_EQ(received, Bytes(pattern.begin(), pattern.begin() + kRequests * 16));
}

}  // namespace
}  // namespace sim_test
