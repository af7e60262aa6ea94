/*
 * Builds the uhid events that carry the simulated programmer: the create request with a vendor
 * report descriptor sized by reportBytes, input events that drop the model's report-ID byte, the
 * output reports read back from the kernel, and error answers to report requests it cannot serve.
 * Each builder zeroes the event first, so every field it leaves unset is 0.
 */
#include "sim/uhid/report_framing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sim::uhid {
namespace {

constexpr std::uint16_t kUsbBus = 0x03;  // BUS_USB: shown as a USB device, as a real one is

// Cuts to fieldSize - 1 bytes and always terminates: a 64-byte field keeps 63 characters.
// fieldSize must be at least 1.
void CopyText(const std::string& text, __u8* field, std::size_t fieldSize) {
  const std::size_t length = std::min(text.size(), fieldSize - 1);
  std::memcpy(field, text.data(), length);
  field[length] = 0;
}

}  // namespace

std::vector<std::uint8_t> ProgrammerDescriptor(unsigned reportBytes) {
  // Clamped before the one-byte cast: 0 becomes 1 and 100 becomes 64.
  const auto count = static_cast<std::uint8_t>(std::clamp(reportBytes, 1u, kMaxReportBytes));
  return {
      0x06, 0x00, 0xFF,  // Usage Page (vendor-defined 0xFF00)
      0x09, 0x01,        // Usage (1)
      0xA1, 0x01,        // Collection (Application)
      0x15, 0x00,        //   Logical Minimum (0)
      0x26, 0xFF, 0x00,  //   Logical Maximum (255)
      0x75, 0x08,        //   Report Size (8 bits)
      0x95, count,       //   Report Count
      0x09, 0x01,        //   Usage (1)
      0x81, 0x02,        //   Input (Data, Variable, Absolute)
      0x09, 0x02,        //   Usage (2)
      0x91, 0x02,        //   Output (Data, Variable, Absolute)
      0xC0,              // End Collection
  };
}

bool CreateEvent(const DeviceIdentity& identity, const std::vector<std::uint8_t>& descriptor,
                 uhid_event& event) {
  event = uhid_event{};
  event.type = UHID_CREATE2;
  uhid_create2_req& create = event.u.create2;
  // An empty descriptor or one too large for rd_data fails before any field is set.
  if (descriptor.empty() || descriptor.size() > sizeof create.rd_data) {
    return false;
  }
  CopyText(identity.name, create.name, sizeof create.name);
  CopyText(identity.phys, create.phys, sizeof create.phys);
  create.rd_size = static_cast<__u16>(descriptor.size());
  create.bus = kUsbBus;
  create.vendor = identity.vendorId;
  create.product = identity.productId;
  create.version = identity.version;
  create.country = 0;
  std::memcpy(create.rd_data, descriptor.data(), descriptor.size());
  return true;
}

void InputEvent(const std::uint8_t* report, std::size_t length, unsigned reportBytes,
                uhid_event& event) {
  event = uhid_event{};
  event.type = UHID_INPUT2;
  // Always reportBytes bytes, capped by the data array: with 64, a 17-byte model report sends its
  // last 16 bytes and 48 zeros after them.
  const std::size_t size = std::min<std::size_t>(reportBytes, sizeof event.u.input2.data);
  event.u.input2.size = static_cast<__u16>(size);
  // Byte 0 is the report-ID slot, which does not go on the wire.
  if (report != nullptr && length > 1) {
    std::memcpy(event.u.input2.data, report + 1, std::min(length - 1, size));
  }
}

std::optional<std::vector<std::uint8_t>> OutputReport(const uhid_event& event) {
  if (event.type != UHID_OUTPUT || event.u.output.rtype != UHID_OUTPUT_REPORT) {
    return std::nullopt;
  }
  // Capped by the data array, so a size from the kernel larger than it cannot read past it.
  const std::size_t size = std::min<std::size_t>(event.u.output.size, sizeof event.u.output.data);
  return std::vector<std::uint8_t>(event.u.output.data, event.u.output.data + size);
}

bool RefusalFor(const uhid_event& request, uhid_event& answer) {
  answer = uhid_event{};
  if (request.type == UHID_GET_REPORT) {
    answer.type = UHID_GET_REPORT_REPLY;
    // The request's id is echoed so the kernel can match this reply to the waiting request.
    answer.u.get_report_reply.id = request.u.get_report.id;
    answer.u.get_report_reply.err = EIO;
    return true;
  }
  if (request.type == UHID_SET_REPORT) {
    answer.type = UHID_SET_REPORT_REPLY;
    answer.u.set_report_reply.id = request.u.set_report.id;
    answer.u.set_report_reply.err = EIO;
    return true;
  }
  return false;
}

}  // namespace sim::uhid
