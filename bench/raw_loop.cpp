/*
 * Drives the simulated programmer directly to measure an operation's bare cost. One connection
 * writes each request report and a second reads replies, blocking, until a reply carries the
 * last-reply flag. A pass steps through 0x000-0x3FF one chunk at a time. Program runs a write pass
 * and then a read pass; Read and Write each run only their own. A failed write or read makes that
 * pass count 0.
 */
#include "bench/raw_loop.h"

#include <memory>
#include <stop_token>

#include "transfer/addressing.h"
#include "transfer/reports.h"

namespace bench {
namespace {

constexpr unsigned kFirst = 0x000;
constexpr unsigned kLast = 0x3FF;

// One request and its replies up to the one that ends it; false when the link failed.
bool Exchange(platform::hid::Connection& writer, platform::hid::Connection& reader,
              std::size_t reportLength, BYTE command, unsigned address) {
  BYTE report[REPORT_BUFFER_SIZE] = {};
  const RequestAddress form = AddressForm(command, EEPROM_DEV_ADDR, static_cast<WORD>(address));
  report[CMD_OFFSET_COMMAND] = command;
  report[CMD_OFFSET_DEVICE_ADDRESS] = form.deviceAddress;
  report[CMD_OFFSET_ADDRESS_LOW] = static_cast<BYTE>(form.address & 0xFF);
  report[CMD_OFFSET_ADDRESS_HIGH] = static_cast<BYTE>(form.address >> 8);
  // Each request asks for a full chunk, the same step that Pass advances by.
  report[CMD_OFFSET_COUNT] = MAX_CHUNK_BYTES;
  report[CMD_OFFSET_TRAILER] = REPORT_TRAILER;
  if (!writer.Write(report, reportLength)) return false;
  BYTE reply[REPORT_BUFFER_SIZE] = {};
  for (;;) {
    std::size_t length = 0;
    // A default stop_token can never be stopped, so this read waits until a report arrives or the
    // link fails.
    if (reader.Read(reply, sizeof reply, &length, std::stop_token{}) !=
        platform::hid::ReadStatus::Report) {
      return false;
    }
    if ((reply[REPLY_OFFSET_STATUS] & REPLY_STATUS_LAST) != 0) return true;
  }
}

unsigned Pass(platform::hid::Connection& writer, platform::hid::Connection& reader,
              std::size_t reportLength, BYTE command) {
  unsigned requests = 0;
  for (unsigned address = kFirst; address <= kLast; address += MAX_CHUNK_BYTES) {
    if (!Exchange(writer, reader, reportLength, command, address)) return 0;
    ++requests;
  }
  return requests;
}

}  // namespace

unsigned RunRawLoop(sim::SimulatedBus& bus, const std::string& path, RawOperation operation) {
  platform::hid::InterfaceInfo info;
  platform::hid::OpenResult result;
  // Query supplies the output report length that every request is written with.
  if (!bus.Query(path, info)) return 0;
  const std::unique_ptr<platform::hid::Connection> writer = bus.Open(path, true, result);
  const std::unique_ptr<platform::hid::Connection> reader = bus.Open(path, false, result);
  if (!writer || !reader) return 0;
  const std::size_t length = info.outputReportLength;
  unsigned requests = 0;
  if (operation != RawOperation::Read) requests += Pass(*writer, *reader, length, CMD_WRITE);
  // The write pass's count is kept even if this pass fails and adds 0.
  if (operation != RawOperation::Write) requests += Pass(*writer, *reader, length, CMD_READ);
  return requests;
}

}  // namespace bench
