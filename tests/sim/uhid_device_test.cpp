// dorvane-sim's event loop with the test playing the kernel on the other end of a socket pair
// in place of /dev/uhid: the device it asks for, output reports in, replies out, refused report
// requests, and the destroy that an unplug makes.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include "sim/uhid/virtual_programmer.h"
#include "sim_link.h"

namespace sim_test {
namespace {

std::atomic<int> unplugsSeen = 0;
void CountUnplug() { ++unplugsSeen; }

class KernelEnd {
 public:
  explicit KernelEnd(int fd) : fd_(fd) {}
  ~KernelEnd() { close(fd_); }

  // The next event dorvane-sim wrote; type UHID_DESTROY + 100 when none came within 5 s.
  std::unique_ptr<uhid_event> Next() {
    auto event = std::make_unique<uhid_event>();
    pollfd ready = {fd_, POLLIN, 0};
    if (poll(&ready, 1, 5000) != 1 || read(fd_, event.get(), sizeof *event) != sizeof *event) {
      event->type = UHID_DESTROY + 100;
    }
    return event;
  }
  // No further event: nothing within a moment, or the other end closed.
  bool Quiet() {
    pollfd ready = {fd_, POLLIN, 0};
    if (poll(&ready, 1, 50) == 0) return true;
    auto event = std::make_unique<uhid_event>();
    return read(fd_, event.get(), sizeof *event) == 0;
  }
  void Send(const uhid_event& event) {
    ASSERT_EQ(write(fd_, &event, sizeof event), static_cast<ssize_t>(sizeof event));
  }
  void SendOutput(const Bytes& report) {
    auto event = std::make_unique<uhid_event>();
    event->type = UHID_OUTPUT;
    event->u.output.rtype = UHID_OUTPUT_REPORT;
    event->u.output.size = static_cast<__u16>(report.size());
    std::memcpy(event->u.output.data, report.data(), report.size());
    Send(*event);
  }

 private:
  int fd_;
};

// Serve() on a thread of its own, ended through its stop descriptor (also when a check fails).
class Serving {
 public:
  explicit Serving(sim::uhid::VirtualProgrammer& device)
      : stop_(eventfd(0, EFD_CLOEXEC)),
        thread_([this, &device] { device.Serve(stop_, &CountUnplug); }) {}
  ~Serving() {
    Stop();
    close(stop_);
  }
  void Stop() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(stop_, &one, sizeof one);
    thread_.join();
  }

 private:
  int stop_;
  std::thread thread_;
};

TEST(VirtualProgrammer, ServesTheKernelsEventsUntilTheUnplugDestroysTheDevice) {
  int ends[2] = {-1, -1};
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
  KernelEnd kernel(ends[0]);

  sim::ProgrammerSettings settings = Seeded();
  settings.unplugAfterReports = 4;  // two requests and their replies
  unplugsSeen = 0;
  {
    sim::uhid::VirtualProgrammer device(ends[1], settings, 64);
    sim::uhid::DeviceIdentity identity;
    identity.name = "test";
    identity.phys = "dorvane-sim/test";
    identity.vendorId = 0x1209;
    identity.productId = 0x0001;
    std::string error;
    ASSERT_TRUE(device.Create(identity, error)) << error;
    const auto create = kernel.Next();
    ASSERT_EQ(create->type, UHID_CREATE2);
    const uhid_create2_req& made = create->u.create2;
    EXPECT_EQ(Bytes(made.rd_data, made.rd_data + made.rd_size), sim::uhid::ProgrammerDescriptor(64));

    Serving serving(device);

    auto request = std::make_unique<uhid_event>();
    request->type = UHID_GET_REPORT;
    request->u.get_report.id = 3;
    kernel.Send(*request);
    const auto refused = kernel.Next();
    EXPECT_EQ(refused->type, UHID_GET_REPORT_REPLY);
    EXPECT_EQ(refused->u.get_report_reply.id, 3u);

    for (const std::uint8_t low : {std::uint8_t{0x10}, std::uint8_t{0x20}}) {
      SCOPED_TRACE(low);
      kernel.SendOutput(Command(kRead, 0xA2, low, 0x00, 16, {}, 65));
      const auto reply = kernel.Next();
      ASSERT_EQ(reply->type, UHID_INPUT2);
      ASSERT_EQ(reply->u.input2.size, 64);
      EXPECT_EQ(reply->u.input2.data[0], kRead);
      EXPECT_EQ(reply->u.input2.data[1], 0x90);
      EXPECT_EQ(reply->u.input2.data[2], Pattern()[0x100 + low]);
    }
    EXPECT_EQ(kernel.Next()->type, UHID_DESTROY);

    serving.Stop();
    EXPECT_EQ(unplugsSeen, 1);
    EXPECT_EQ(device.Eeprom(), Pattern());
  }
  EXPECT_TRUE(kernel.Quiet()) << "the device is destroyed once";
}

TEST(VirtualProgrammer, DestroysTheDeviceWhenItEnds) {
  int ends[2] = {-1, -1};
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
  KernelEnd kernel(ends[0]);
  {
    sim::uhid::VirtualProgrammer device(ends[1], sim::ProgrammerSettings{}, 64);
    std::string error;
    ASSERT_TRUE(device.Create(sim::uhid::DeviceIdentity{}, error)) << error;
    EXPECT_EQ(kernel.Next()->type, UHID_CREATE2);
  }
  EXPECT_EQ(kernel.Next()->type, UHID_DESTROY);
  EXPECT_TRUE(kernel.Quiet());
}

// One part in the fixture: ServePart() on a thread of its own, the test playing the kernel.
class PartInFixture {
 public:
  explicit PartInFixture(sim::ProgrammerSettings settings) {
    int ends[2] = {-1, -1};
    socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends);
    kernel_ = std::make_unique<KernelEnd>(ends[0]);
    device_ = std::make_unique<sim::uhid::VirtualProgrammer>(ends[1], settings, 64);
    std::string error;
    created_ = device_->Create(sim::uhid::DeviceIdentity{}, error) &&
               kernel_->Next()->type == UHID_CREATE2;
    end_ = std::async(std::launch::async, [this] { return device_->ServePart(stop_); });
  }
  ~PartInFixture() {
    Stop();
    if (end_.valid()) end_.wait();
    close(stop_);
  }
  bool Created() const { return created_; }
  KernelEnd& Kernel() { return *kernel_; }
  void Event(__u32 type) {
    auto event = std::make_unique<uhid_event>();
    event->type = type;
    kernel_->Send(*event);
  }
  // A read command and its reply, which only a device still served gives.
  void Answered(std::uint8_t low) {
    kernel_->SendOutput(Command(kRead, 0xA0, low, 0x00, 16, {}, 65));
    const auto reply = kernel_->Next();
    EXPECT_EQ(reply->type, UHID_INPUT2) << "no reply to a command at " << int{low};
  }
  void Stop() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(stop_, &one, sizeof one);
  }
  // How the part's time ended; Stopped + 100 when it did not within 5 s.
  sim::uhid::VirtualProgrammer::PartEnd End() {
    if (end_.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      return static_cast<sim::uhid::VirtualProgrammer::PartEnd>(100);
    }
    return end_.get();
  }

 private:
  int stop_ = eventfd(0, EFD_CLOEXEC);
  std::unique_ptr<KernelEnd> kernel_;
  std::unique_ptr<sim::uhid::VirtualProgrammer> device_;
  bool created_ = false;
  std::future<sim::uhid::VirtualProgrammer::PartEnd> end_;
};

using PartEnd = sim::uhid::VirtualProgrammer::PartEnd;

TEST(VirtualProgrammerPart, EndsWhenTheHostClosesItAfterACommand) {
  PartInFixture part(Seeded());
  ASSERT_TRUE(part.Created());
  // A listing opens and closes the device without a command: the part stays.
  part.Event(UHID_OPEN);
  part.Event(UHID_CLOSE);
  part.Event(UHID_OPEN);
  part.Answered(0x10);
  part.Answered(0x20);
  part.Event(UHID_CLOSE);
  EXPECT_EQ(part.End(), PartEnd::Released);
  // Pulling the part is the caller's: nothing was destroyed yet.
  EXPECT_TRUE(part.Kernel().Quiet());
}

TEST(VirtualProgrammerPart, EndsWhenThePartUnplugsItself) {
  sim::ProgrammerSettings settings = Seeded();
  settings.unplugAfterReports = 2;  // one request and its reply
  PartInFixture part(settings);
  ASSERT_TRUE(part.Created());
  part.Event(UHID_OPEN);
  part.Answered(0x10);
  EXPECT_EQ(part.Kernel().Next()->type, UHID_DESTROY);
  EXPECT_EQ(part.End(), PartEnd::Unplugged);
}

TEST(VirtualProgrammerPart, EndsOnTheStopWhileTheHostHoldsIt) {
  PartInFixture part(Seeded());
  ASSERT_TRUE(part.Created());
  part.Event(UHID_OPEN);
  part.Answered(0x10);
  part.Stop();
  EXPECT_EQ(part.End(), PartEnd::Stopped);
}

}  // namespace
}  // namespace sim_test
