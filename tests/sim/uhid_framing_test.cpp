// dorvane-sim's report framing: what it declares to the kernel and how its reports cross
// /dev/uhid, checked without a kernel against our own hidraw reader and descriptor parser.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/hid/hidraw_connection.h"
#include "platform/hid/report_descriptor.h"
#include "sim/uhid/report_framing.h"
#include "sim_link.h"

namespace sim_test {
namespace {

using sim::uhid::kMaxReportBytes;

// Events are over 4 KiB each; kept off the stack.
std::unique_ptr<uhid_event> NewEvent() { return std::make_unique<uhid_event>(); }

// Each size, including odd ones and a single byte, must survive our own descriptor parser, so what
// dorvane-sim declares is read back exactly as the Windows and hidraw providers would read it; for
// 64 the parser must find 65-byte input and output reports and no feature report.
TEST(UhidDescriptor, DeclaresUnnumberedVendorReportsOfTheChosenSize) {
  for (const unsigned bytes : {64u, 63u, 19u, 1u}) {
    SCOPED_TRACE(bytes);
    const Bytes descriptor = sim::uhid::ProgrammerDescriptor(bytes);
    const auto lengths = platform::hid::ComputeReportLengths(descriptor.data(), descriptor.size());
    ASSERT_TRUE(lengths.has_value());
    EXPECT_EQ(lengths->usagePage, 0xFF00);
    EXPECT_EQ(lengths->usage, 1);
    // As Windows and our hidraw provider count them: the report-ID byte on top.
    EXPECT_EQ(lengths->input, bytes + 1);
    EXPECT_EQ(lengths->output, bytes + 1);
    EXPECT_EQ(lengths->feature, 0);
    // Unnumbered reports are why the leading byte of each report is a plain zero that never
    // crosses /dev/uhid, as the input cases below show.
    EXPECT_FALSE(platform::hid::DescriptorNumbersReports(descriptor.data(), descriptor.size()));
  }
}

// Checks that CreateEvent copies the identity into a create2 request with the USB bus type (0x03),
// and that it refuses descriptors it cannot carry.
TEST(UhidCreate, CarriesTheIdentityAndTheDescriptorOfAUsbDevice) {
  sim::uhid::DeviceIdentity identity;
  identity.name = "Dorvane simulated programmer";
  // At 80 bytes the phys string must be cut to the field size less one, so the copy stays
  // NUL-terminated.
  identity.phys = std::string(80, 'p');  // longer than the field
  identity.vendorId = 0x1209;
  identity.productId = 0xBEEF;
  identity.version = 0x0102;
  const Bytes descriptor = sim::uhid::ProgrammerDescriptor(64);
  auto event = NewEvent();
  ASSERT_TRUE(sim::uhid::CreateEvent(identity, descriptor, *event));

  const uhid_create2_req& create = event->u.create2;
  EXPECT_EQ(event->type, UHID_CREATE2);
  EXPECT_STREQ(reinterpret_cast<const char*>(create.name), "Dorvane simulated programmer");
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(create.phys)), sizeof create.phys - 1);
  EXPECT_EQ(create.bus, 0x03);
  EXPECT_EQ(create.vendor, 0x1209u);
  EXPECT_EQ(create.product, 0xBEEFu);
  EXPECT_EQ(create.version, 0x0102u);
  ASSERT_EQ(create.rd_size, descriptor.size());
  EXPECT_EQ(Bytes(create.rd_data, create.rd_data + create.rd_size), descriptor);

  // Both an empty descriptor and one byte more than rd_data holds make CreateEvent return false.
  EXPECT_FALSE(sim::uhid::CreateEvent(identity, {}, *event));
  EXPECT_FALSE(sim::uhid::CreateEvent(identity, Bytes(sizeof create.rd_data + 1, 0), *event));
}

// One row of the table: the model's report, the declared report size, and the bytes the input
// event must carry.
struct InputCase {
  const char* name;
  Bytes report;  // as the model makes it, report-ID byte first
  unsigned reportBytes;
  Bytes onWire;  // what the event carries
};

class UhidInput : public ::testing::TestWithParam<InputCase> {};

// The report-ID byte stays behind; the device always sends whole reports.
TEST_P(UhidInput, SendsTheReportWithoutItsIdByteAtItsDeclaredSize) {
  const InputCase& c = GetParam();
  auto event = NewEvent();
  // Prefilled with 0xEE so a byte InputEvent fails to write shows up, instead of matching the zero
  // padding by chance.
  std::memset(event.get(), 0xEE, sizeof *event);
  sim::uhid::InputEvent(c.report.data(), c.report.size(), c.reportBytes, *event);
  EXPECT_EQ(event->type, UHID_INPUT2);
  ASSERT_EQ(event->u.input2.size, c.onWire.size());
  EXPECT_EQ(Bytes(event->u.input2.data, event->u.input2.data + event->u.input2.size), c.onWire);
}

// Byte i holds i, so a copy shifted by one or cut short is plain in the comparison; the 65-byte
// maximum used here fits a byte.
Bytes Numbered(std::size_t length) {
  Bytes bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// Copies up to length bytes from the index from and zero-fills the rest; Tail({0, 0x56, 0x80}, 1,
// 63) gives 0x56, 0x80 and then 61 zeros, the padded short reply.
Bytes Tail(const Bytes& bytes, std::size_t from, std::size_t length) {
  Bytes tail(length, 0);
  for (std::size_t i = 0; i < length && from + i < bytes.size(); ++i) tail[i] = bytes[from + i];
  return tail;
}

// A 65-byte report declared as 8 bytes keeps only bytes 1 to 8, and a report holding only its ID
// byte still goes out as 4 zero bytes at its declared size.
INSTANTIATE_TEST_SUITE_P(
    Reports, UhidInput,
    ::testing::Values(InputCase{"full_64", Numbered(65), 64, Tail(Numbered(65), 1, 64)},
                      InputCase{"full_63", Numbered(64), 63, Tail(Numbered(64), 1, 63)},
                      InputCase{"short_padded", {0, 0x56, 0x80}, 63, Tail({0, 0x56, 0x80}, 1, 63)},
                      InputCase{"long_cut", Numbered(65), 8, Tail(Numbered(65), 1, 8)},
                      InputCase{"id_byte_only", {0}, 4, Bytes(4, 0)}),
    CaseName());

// OutputReport keeps the host's ID byte, caps the size at UHID_DATA_MAX, and gives no report for
// feature reports or for events that are not output events.
TEST(UhidOutput, IsTheReportAsTheHostWroteItWithItsIdByte) {
  auto event = NewEvent();
  event->type = UHID_OUTPUT;
  event->u.output.rtype = UHID_OUTPUT_REPORT;
  event->u.output.size = 65;
  const Bytes written = Command(kRead, 0xA2, 0x20, 0x00, 16, {}, 65);
  std::memcpy(event->u.output.data, written.data(), written.size());
  EXPECT_EQ(sim::uhid::OutputReport(*event), written);

  event->u.output.size = UHID_DATA_MAX + 100;  // never read past the event
  EXPECT_EQ(sim::uhid::OutputReport(*event)->size(), static_cast<std::size_t>(UHID_DATA_MAX));

  event->u.output.rtype = UHID_FEATURE_REPORT;
  EXPECT_FALSE(sim::uhid::OutputReport(*event).has_value());
  event->type = UHID_OPEN;
  EXPECT_FALSE(sim::uhid::OutputReport(*event).has_value());
}

// RefusalFor answers get-report and set-report requests with EIO under the request's id; for every
// other event type it returns false and leaves nothing to send.
TEST(UhidReportRequests, AreAnsweredWithAnErrorForTheirId) {
  auto request = NewEvent();
  auto answer = NewEvent();
  request->type = UHID_GET_REPORT;
  request->u.get_report.id = 7;
  ASSERT_TRUE(sim::uhid::RefusalFor(*request, *answer));
  EXPECT_EQ(answer->type, UHID_GET_REPORT_REPLY);
  EXPECT_EQ(answer->u.get_report_reply.id, 7u);
  EXPECT_EQ(answer->u.get_report_reply.err, EIO);

  request->type = UHID_SET_REPORT;
  request->u.set_report.id = 9;
  ASSERT_TRUE(sim::uhid::RefusalFor(*request, *answer));
  EXPECT_EQ(answer->type, UHID_SET_REPORT_REPLY);
  EXPECT_EQ(answer->u.set_report_reply.id, 9u);
  EXPECT_EQ(answer->u.set_report_reply.err, EIO);

  for (const auto type : {UHID_START, UHID_OPEN, UHID_CLOSE, UHID_OUTPUT}) {
    request->type = type;
    EXPECT_FALSE(sim::uhid::RefusalFor(*request, *answer)) << type;
  }
}

// The whole way of one request for both report sizes: the host's report through an output
// event into the model, the model's replies through input events to a hidraw reader, which
// puts the report-ID byte back. The host sees exactly the model's replies.
TEST(UhidFraming, HostSeesTheModelsRepliesWithTheirIdByte) {
  // Run at the largest report size and one below it; maxBytesPerReply of 5 splits the 16-byte read
  // into several replies, and both report lengths count the ID byte.
  for (const unsigned reportBytes : {kMaxReportBytes, kMaxReportBytes - 1}) {
    SCOPED_TRACE(reportBytes);
    sim::ProgrammerSettings settings = Seeded();
    settings.maxBytesPerReply = 5;
    settings.inputReportLength = static_cast<std::uint16_t>(reportBytes + 1);
    settings.outputReportLength = static_cast<std::uint16_t>(reportBytes + 1);
    Rig rig(settings);

    auto output = NewEvent();
    output->type = UHID_OUTPUT;
    output->u.output.rtype = UHID_OUTPUT_REPORT;
    const Bytes written = Command(kRead, 0xA2, 0xF8, 0x00, 16, {}, reportBytes + 1);
    output->u.output.size = static_cast<__u16>(written.size());
    std::memcpy(output->u.output.data, written.data(), written.size());
    const auto command = sim::uhid::OutputReport(*output);
    ASSERT_TRUE(command.has_value());
    ASSERT_TRUE(rig.Send(*command));

    // The socket pair stands in for a hidraw node: the test writes bare payloads into ends[1], and
    // the hidraw connection on ends[0] reads them back with the ID byte put in front.
    int ends[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    auto host = platform::hid::HidrawConnection::Create(ends[0], false);
    ASSERT_NE(host, nullptr);
    std::size_t replies = 0;
    // Poll never blocks, so the loop ends on the first poll that brings no report, and replies
    // counts the reports seen up to then.
    for (Reply model = Poll(*rig.reader); model.status == ReadStatus::Report;
         model = Poll(*rig.reader), ++replies) {
      auto input = NewEvent();
      sim::uhid::InputEvent(model.bytes.data(), model.bytes.size(), reportBytes, *input);
      // Each input event must carry exactly reportBytes, which means the ID byte was left out and
      // no reply was cut or padded past the declared size.
      ASSERT_EQ(send(ends[1], input->u.input2.data, input->u.input2.size, 0),
                static_cast<ssize_t>(reportBytes));
      EXPECT_EQ(Poll(*host).bytes, model.bytes) << "reply " << replies;
    }
    EXPECT_EQ(replies, 4u);  // 5, 5, 5 and 1 bytes
    close(ends[1]);
  }
}

}  // namespace
}  // namespace sim_test
