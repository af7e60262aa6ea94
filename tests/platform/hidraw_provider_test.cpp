/*
 * Builds, in a temporary directory, a class/hidraw tree and a dev directory laid out as the kernel
 * does, and points HidrawProvider at both. List, Query and Open are checked against four
 * interfaces whose uevent, report descriptor, USB ancestry and node kind differ, and against
 * entries that are not interfaces. The read side is fed through FIFO nodes that the test writes
 * the way a device would send, and the write side is checked by reading back a plain file.
 * PortName and IsPlugEvent are checked separately with tables of inputs and expected results.
 */
#include "platform/hid/hidraw_provider.h"
#include "platform/hid/hidraw_sysfs.h"
#include "platform/hid/uevent_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace platform::hid {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// hidraw0's descriptor: reads framed by it are unnumbered, so a 0 is put in front, and Query
// derives hidraw0's usage page, usage and 65-byte lengths from it.
const Bytes kUnnumberedDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75,
                                     0x08, 0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0x95,
                                     0x40, 0x09, 0x01, 0x91, 0x02, 0xC0};
// hidraw10's descriptor: its reports are numbered and read as they came, and Query derives an
// input length of 5 and an output length of 0 from it.
const Bytes kNumberedDescriptor = {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x03, 0x75, 0x10,
                                   0x95, 0x02, 0x19, 0x01, 0x2A, 0x8C, 0x02, 0x81, 0x00, 0xC0};
// hidraw2's descriptor: Query gives capsKnown false and zero lengths and usages for it, while its
// ids still come from the uevent.
const Bytes kMalformedDescriptor = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x75, 0x08};

// A sysfs and /dev tree laid out as the kernel does it:
//   class/hidraw/hidrawN/device -> the HID device, whose parent is the USB interface, whose
//   parent is the USB device with bcdDevice.
//   hidraw0:  USB 1234:5678, release 1.05, unnumbered 64-byte reports; node is a FIFO
//   hidraw2:  Bluetooth AAAA:BBBB, malformed descriptor; node is a plain file
//   hidraw3:  neither uevent nor descriptor; node is a directory
//   hidraw10: uevent without HID_ID, numbered reports; node is a FIFO
class HidrawProviderTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in place, so pattern then names the created directory; each test
  // gets a fresh tree, which TearDown removes whole.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "hidraw-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    classDir_ = root_ / "class" / "hidraw";
    devDir_ = root_ / "dev";
    fs::create_directories(classDir_);
    fs::create_directories(devDir_);

    const fs::path usbDevice = root_ / "devices" / "usb1" / "1-1";
    // bcdDevice sits on the USB device two levels above the HID device, and "0105" is expected
    // back as versionNumber 0x0105.
    WriteFile(usbDevice / "bcdDevice", "0105\n");
    AddInterface("hidraw0", usbDevice / "1-1:1.0" / "0003:1234:5678.0001",
                 "DRIVER=hid-generic\nHID_ID=0003:00001234:00005678\nHID_NAME=Programmer\n"
                 "HID_PHYS=usb-0000:00:14.0-3.2/input0\n",
                 kUnnumberedDescriptor);
    // A FIFO node lets the provider open a read end while the test opens a write end and plays the
    // device.
    ASSERT_EQ(mkfifo((devDir_ / "hidraw0").c_str(), 0600), 0);

    // Two levels up from a Bluetooth HID device is no USB device, whatever it holds.
    const fs::path bluetooth = root_ / "devices" / "bt" / "hci0";
    // hidraw2 still expects versionNumber 0, although a bcdDevice file exists at this level.
    WriteFile(bluetooth.parent_path() / "bcdDevice", "0200\n");
    AddInterface("hidraw2", bluetooth / "0005:AAAA:BBBB.0002", "HID_ID=0005:0000AAAA:0000BBBB\n",
                 kMalformedDescriptor);
    // A plain file node takes whatever is written to it, for WriteSidePassesReportsThrough, and
    // can have its permissions removed for the access test.
    WriteFile(devDir_ / "hidraw2", "");

    // hidraw3 has no device link, so nothing about it is readable, and its node is a directory, so
    // opening it for writing fails.
    fs::create_directories(classDir_ / "hidraw3");
    fs::create_directories(devDir_ / "hidraw3");

    // This uevent has no HID_ID, so Query reports the attributes as unreadable with zero ids,
    // while the descriptor still gives the caps.
    AddInterface("hidraw10", root_ / "devices" / "virtual" / "0003:CCCC:DDDD.0003",
                 "DRIVER=hid-generic\nHID_NAME=No identity\n", kNumberedDescriptor);
    ASSERT_EQ(mkfifo((devDir_ / "hidraw10").c_str(), 0600), 0);

    // A class entry without a number after hidraw, and one without the hidraw prefix: neither is
    // listed, and Query fails on both.
    fs::create_directories(classDir_ / "hidrawX");
    fs::create_directories(classDir_ / "other");
  }

  void TearDown() override { fs::remove_all(root_); }

  static void WriteFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

  void AddInterface(const std::string& name, const fs::path& hidDevice, const std::string& uevent,
                    const Bytes& descriptor) {
    WriteFile(hidDevice / "uevent", uevent);
    WriteFile(hidDevice / "report_descriptor", std::string(descriptor.begin(), descriptor.end()));
    fs::create_directories(classDir_ / name);
    // The device entry is a symlink to the HID device directory, as the kernel makes it; the
    // provider reaches the uevent, the descriptor and, going up, bcdDevice through it.
    fs::create_directory_symlink(hidDevice, classDir_ / name / "device");
  }

  // Each call builds a new provider over this test's class and dev directories, with no state
  // carried between calls.
  HidrawProvider Provider() const { return HidrawProvider(classDir_.string(), devDir_.string()); }
  std::string Node(const std::string& name) const { return (devDir_ / name).string(); }

  fs::path root_;
  fs::path classDir_;
  fs::path devDir_;
};

// Numeric order puts hidraw10 last, where a text sort would put it before hidraw2. A missing class
// directory gives an empty list, not an error.
TEST_F(HidrawProviderTest, ListsInterfacesInNumericOrder) {
  EXPECT_EQ(Provider().List(), (std::vector<std::string>{Node("hidraw0"), Node("hidraw2"),
                                                         Node("hidraw3"), Node("hidraw10")}));
  EXPECT_TRUE(HidrawProvider((root_ / "missing").string(), devDir_.string()).List().empty());
}

// For hidraw0, 65-byte lengths are 64 report bytes plus the report-ID byte; hidraw3 expects every
// field zero or empty except its path.
TEST_F(HidrawProviderTest, QueryReadsIdentityAndLengthsFromSysfs) {
  const struct {
    const char* name;
    InterfaceInfo expected;
  } cases[] = {
      {"hidraw0", {Node("hidraw0"), true, 0x1234, 0x5678, 0x0105, true, 0xFF00, 0x01, 65, 65, 0,
                   "usb-0000:00:14.0-3.2"}},
      {"hidraw2", {Node("hidraw2"), true, 0xAAAA, 0xBBBB, 0, false, 0, 0, 0, 0, 0, ""}},
      {"hidraw3", {Node("hidraw3"), false, 0, 0, 0, false, 0, 0, 0, 0, 0, ""}},
      {"hidraw10", {Node("hidraw10"), false, 0, 0, 0, true, 0x000C, 0x01, 5, 0, 0, ""}},
  };
  HidrawProvider provider = Provider();
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    InterfaceInfo info;
    info.vendorId = 0x9999;  // must not survive the query
    // Query succeeds for all four, hidraw3 included, so a node that exists is enough; fields it
    // cannot read are reset, as the 0x9999 check shows.
    ASSERT_TRUE(provider.Query(Node(testCase.name), info));
    const InterfaceInfo& expected = testCase.expected;
    EXPECT_EQ(info.path, expected.path);
    EXPECT_EQ(info.attributesReadable, expected.attributesReadable);
    EXPECT_EQ(info.vendorId, expected.vendorId);
    EXPECT_EQ(info.productId, expected.productId);
    EXPECT_EQ(info.versionNumber, expected.versionNumber);
    EXPECT_EQ(info.capsKnown, expected.capsKnown);
    EXPECT_EQ(info.usagePage, expected.usagePage);
    EXPECT_EQ(info.usage, expected.usage);
    EXPECT_EQ(info.inputReportLength, expected.inputReportLength);
    EXPECT_EQ(info.outputReportLength, expected.outputReportLength);
    EXPECT_EQ(info.featureReportLength, expected.featureReportLength);
    EXPECT_EQ(info.port, expected.port);
  }
}

// A port names the socket: the USB topology stays, the first interface's suffix goes, and a
// path that could not be typed after --port or shown in a column gives no port.
TEST(PortName, FromThePhysicalPath) {
  const struct {
    const char* physical;
    const char* port;
  } cases[] = {
      {"usb-0000:00:14.0-3.2/input0", "usb-0000:00:14.0-3.2"},
      {"usb-0000:00:14.0-3.2/input1", "usb-0000:00:14.0-3.2/input1"},
      {"usb-0000:00:1d.0-1.4.3/input0", "usb-0000:00:1d.0-1.4.3"},
      {"fixture-a", "fixture-a"},
      {"", ""},
      {"two words", ""},
      {"tab\there", ""},
      {"caf\xc3\xa9", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PortName(c.physical), c.port) << c.physical;
  }
}

// Query fails for a node that does not exist, for names not of the hidrawN form, and for a path
// outside the dev directory, even when its last part is hidraw0.
TEST_F(HidrawProviderTest, QueryFailsForInterfacesThatDoNotExist) {
  HidrawProvider provider = Provider();
  InterfaceInfo info;
  for (const std::string& path : {Node("hidraw7"), Node("hidrawX"), Node("other"),
                                  (root_ / "elsewhere" / "hidraw0").string()}) {
    EXPECT_FALSE(provider.Query(path, info)) << path;
  }
}

// The FIFO stands in for the node; the test writes what the device would send.
TEST_F(HidrawProviderTest, ReadSideFramesReportsByTheDescriptor) {
  const struct {
    const char* name;
    Bytes sent;
    Bytes read;
  } cases[] = {
      {"hidraw0", {0xAA, 0xBB}, {0x00, 0xAA, 0xBB}},
      {"hidraw10", {0x03, 0xAA, 0xBB}, {0x03, 0xAA, 0xBB}},
  };
  HidrawProvider provider = Provider();
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    OpenResult result = OpenResult::Failed;
    const auto connection = provider.Open(Node(testCase.name), false, result);
    ASSERT_EQ(result, OpenResult::Opened);
    ASSERT_NE(connection, nullptr);

    // Opening a FIFO for writing with O_NONBLOCK fails when nothing holds it open for reading, so
    // this open succeeding also shows that the connection keeps the read end open.
    const int device = open(Node(testCase.name).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(device, 0);
    ASSERT_EQ(write(device, testCase.sent.data(), testCase.sent.size()),
              static_cast<ssize_t>(testCase.sent.size()));
    Bytes report(64);
    std::size_t length = 0;
    EXPECT_EQ(connection->Read(report.data(), report.size(), &length, {}), ReadStatus::Report);
    report.resize(length);
    EXPECT_EQ(report, testCase.read);
    close(device);
  }
}

// hidraw2 opens for writing although its descriptor cannot be framed, since writes go out as they
// are, leading 0 included.
TEST_F(HidrawProviderTest, WriteSidePassesReportsThrough) {
  OpenResult result = OpenResult::Failed;
  const auto connection = Provider().Open(Node("hidraw2"), true, result);
  ASSERT_EQ(result, OpenResult::Opened);
  ASSERT_NE(connection, nullptr);
  const Bytes report = {0x00, 0x01, 0x02, 0x03};
  ASSERT_TRUE(connection->Write(report.data(), report.size()));

  std::ifstream written(devDir_ / "hidraw2", std::ios::binary);
  const Bytes content((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, report);
}

// Paths that are missing or outside the dev directory give NotFound; an existing node that fails
// gives Failed, for writing because it is a directory, and for reading because it has no
// descriptor.
TEST_F(HidrawProviderTest, OpenFailuresAreTold) {
  const struct {
    const char* name;
    std::string path;
    bool forWrite;
    OpenResult expected;
  } cases[] = {
      {"no node", Node("hidraw7"), true, OpenResult::NotFound},
      {"not a hidraw path", (root_ / "elsewhere" / "hidraw0").string(), false,
       OpenResult::NotFound},
      {"node cannot be written", Node("hidraw3"), true, OpenResult::Failed},
      {"no descriptor to frame reads by", Node("hidraw3"), false, OpenResult::Failed},
  };
  HidrawProvider provider = Provider();
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    OpenResult result = OpenResult::Opened;
    EXPECT_EQ(provider.Open(testCase.path, testCase.forWrite, result), nullptr);
    EXPECT_EQ(result, testCase.expected);
  }
}

// A node with mode 0 must give AccessDenied rather than Failed; root is skipped because it can
// open the node anyway.
TEST_F(HidrawProviderTest, NodeWithoutPermissionIsAccessDenied) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "file permissions do not bind root";
  }
  ASSERT_EQ(chmod((devDir_ / "hidraw2").c_str(), 0), 0);
  OpenResult result = OpenResult::Opened;
  EXPECT_EQ(Provider().Open(Node("hidraw2"), true, result), nullptr);
  EXPECT_EQ(result, OpenResult::AccessDenied);
}

}  // namespace
}  // namespace platform::hid

namespace platform::hid {
namespace {

// A uevent wakes a waiter only when a node of the subsystem came or went.
TEST(UeventMessages, PlugEventsOfTheSubsystemOnly) {
  using namespace std::string_literals;
  // Only add and remove with SUBSYSTEM exactly equal to the given one count: change, another
  // subsystem, a longer name, no subsystem, a libudev message and an empty one do not; the s
  // suffix keeps the embedded NULs in each string.
  const struct {
    std::string message;
    bool plug;
  } cases[] = {
      {"add@/devices/x/hidraw/hidraw3\0ACTION=add\0SUBSYSTEM=hidraw\0DEVNAME=hidraw3\0"s, true},
      {"remove@/devices/x/hidraw/hidraw3\0ACTION=remove\0SUBSYSTEM=hidraw\0"s, true},
      {"change@/devices/x/hidraw/hidraw3\0ACTION=change\0SUBSYSTEM=hidraw\0"s, false},
      {"add@/devices/x/input/input9\0ACTION=add\0SUBSYSTEM=input\0"s, false},
      {"add@/devices/x/hidraw/hidraw3\0ACTION=add\0SUBSYSTEM=hidrawx\0"s, false},
      {"add@/devices/x\0ACTION=add\0"s, false},
      {"libudev\0garbage"s, false},
      {""s, false},
  };
  for (const auto& c : cases) {
    // c_str() stops at the first NUL, so a failure message shows only the header before it.
    EXPECT_EQ(IsPlugEvent(c.message, "hidraw"), c.plug) << c.message.c_str();
  }
}

}  // namespace
}  // namespace platform::hid
