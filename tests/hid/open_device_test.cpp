// Finding and opening the programmer among the present HID interfaces.
#include <gtest/gtest.h>

#include <string>

#include "hid/hid_app.h"
#include "support/simulated_link.h"

namespace {

constexpr WORD kVendor = 0x1209;
constexpr WORD kProduct = 0x0001;

// Checks only the three file handles; m_hEvent is left out because the tests expect it to stay
// open after a failed search and after CloseHandles.
bool AllFileHandlesClosed(const CHidApp& hid) {
  return !IsHandleOpen(hid.m_hDevice) && !IsHandleOpen(hid.m_hWrite) && !IsHandleOpen(hid.m_hRead);
}

// Members are built in order and destroyed in reverse, so the bus is registered before hid exists
// and until after hid is gone.
class OpenDeviceTest : public ::testing::Test {
 protected:
  sim::SimulatedBus bus;
  platform::hid::ScopedProviderRegistration registration{bus};
  CHidApp hid;
};

TEST_F(OpenDeviceTest, NoInterfacePresentFindsNothing) {
  EXPECT_FALSE(hid.OpenDevice(kVendor, kProduct));
  EXPECT_EQ(hid.m_bConnected, 0);
  EXPECT_TRUE(AllFileHandlesClosed(hid));
  // The event is open even when nothing was found, so it does not depend on a connection.
  EXPECT_TRUE(IsHandleOpen(hid.m_hEvent));
}

TEST_F(OpenDeviceTest, SkipsOtherDevicesAndOpensTheWantedOneThreeTimes) {
  sim::Programmer programmer;
  // An unrelated device comes first on the bus and must be passed over; the path Add returns for
  // the programmer is what m_szDevicePath must equal.
  bus.AddOther(0x046D, 0xC52B);
  const std::string path = bus.Add(programmer);

  ASSERT_TRUE(hid.OpenDevice(kVendor, kProduct));
  EXPECT_EQ(hid.m_bConnected, 1);
  EXPECT_EQ(std::string(hid.m_szDevicePath), path);
  EXPECT_TRUE(IsHandleOpen(hid.m_hDevice));
  EXPECT_TRUE(IsHandleOpen(hid.m_hWrite));
  EXPECT_TRUE(IsHandleOpen(hid.m_hRead));
  EXPECT_EQ(hid.m_Attributes.VendorID, kVendor);
  EXPECT_EQ(hid.m_Attributes.ProductID, kProduct);
  EXPECT_EQ(hid.m_Caps.InputReportByteLength, programmer.Settings().inputReportLength);
  EXPECT_EQ(hid.m_Caps.OutputReportByteLength, programmer.Settings().outputReportLength);
}

TEST_F(OpenDeviceTest, WrongIdsAreNotFound) {
  sim::Programmer programmer;
  bus.Add(programmer);
  // A match needs both ids: a wrong product id alone, or a wrong vendor id alone, finds nothing.
  EXPECT_FALSE(hid.OpenDevice(kVendor, 0x0002));
  EXPECT_FALSE(hid.OpenDevice(0x1208, kProduct));
  EXPECT_TRUE(AllFileHandlesClosed(hid));
}

// An interface that cannot be opened or queried, placed before a matching programmer, makes
// OpenDevice return false, so the search does not go on past it; each pass registers its own bus
// for the loop body only.
TEST_F(OpenDeviceTest, SearchEndsAtAnInterfaceThatCannotBeOpenedOrQueried) {
  for (const bool unopenable : {true, false}) {
    SCOPED_TRACE(unopenable ? "cannot be opened" : "cannot be queried");
    sim::SimulatedBus blockedBus;
    platform::hid::ScopedProviderRegistration blocked(blockedBus);
    sim::Programmer programmer;
    if (unopenable) {
      blockedBus.AddUnopenable();
    } else {
      blockedBus.AddUnqueryable();
    }
    blockedBus.Add(programmer);
    CHidApp link;
    EXPECT_FALSE(link.OpenDevice(kVendor, kProduct));
    EXPECT_TRUE(AllFileHandlesClosed(link));
  }
}

// With two matching programmers, the path of the one added first is taken.
TEST_F(OpenDeviceTest, FirstOfTwoMatchingDevicesIsUsed) {
  sim::Programmer first;
  sim::Programmer second;
  const std::string firstPath = bus.Add(first);
  bus.Add(second);
  ASSERT_TRUE(hid.OpenDevice(kVendor, kProduct));
  EXPECT_EQ(std::string(hid.m_szDevicePath), firstPath);
}

// When the device is found but its write or read open fails, OpenDevice still returns true, with
// every file handle closed.
TEST_F(OpenDeviceTest, FoundButNotOpenableForTransfersConnectsWithAllHandlesClosed) {
  for (const bool writeFails : {true, false}) {
    SCOPED_TRACE(writeFails ? "write open fails" : "read open fails");
    sim::ProgrammerSettings settings;
    settings.failWriteOpen = writeFails;
    settings.failReadOpen = !writeFails;
    sim::Programmer programmer(settings);
    sim::SimulatedBus ownBus;
    platform::hid::ScopedProviderRegistration own(ownBus);
    ownBus.Add(programmer);
    CHidApp link;
    EXPECT_TRUE(link.OpenDevice(kVendor, kProduct));
    EXPECT_TRUE(AllFileHandlesClosed(link));
  }
}

// The limit falls between 65 and 66 bytes, for input and output separately; a refused device also
// leaves m_hRead closed.
TEST_F(OpenDeviceTest, ReportsLongerThanTheBuffersAreRefused) {
  struct Case {
    USHORT input;
    USHORT output;
    bool connects;
  } cases[] = {// 64-byte and 63-byte reports with the report-ID byte, and shorter ones
               {65, 65, true}, {64, 64, true}, {19, 23, true},
               // one byte more than the buffers hold, either way
               {66, 65, false}, {65, 66, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.input << "/" << c.output);
    sim::ProgrammerSettings settings;
    settings.inputReportLength = c.input;
    settings.outputReportLength = c.output;
    sim::Programmer programmer(settings);
    sim::SimulatedBus ownBus;
    platform::hid::ScopedProviderRegistration own(ownBus);
    ownBus.Add(programmer);
    CHidApp link;
    EXPECT_EQ(link.OpenDevice(kVendor, kProduct), c.connects);
    EXPECT_EQ(IsHandleOpen(link.m_hRead), c.connects);
  }
}

// While connected, a second call returns true without listing again and keeps the same read
// handle, even with ids that match nothing, so the ids are not checked again.
TEST_F(OpenDeviceTest, SecondCallOnAConnectedObjectDoesNotEnumerate) {
  sim::Programmer programmer;
  bus.Add(programmer);
  ASSERT_TRUE(hid.OpenDevice(kVendor, kProduct));
  const int listed = bus.ListCalls();
  const HANDLE read = hid.m_hRead;
  EXPECT_TRUE(hid.OpenDevice(0xFFFF, 0xFFFF));
  EXPECT_EQ(bus.ListCalls(), listed);
  EXPECT_EQ(hid.m_hRead, read);
}

// CloseHandles closes only the file handles: m_bConnected stays 1 and the event stays open.
TEST_F(OpenDeviceTest, CloseHandlesKeepsTheEventAndConnectedFlag) {
  sim::Programmer programmer;
  bus.Add(programmer);
  ASSERT_TRUE(hid.OpenDevice(kVendor, kProduct));
  hid.CloseHandles();
  EXPECT_TRUE(AllFileHandlesClosed(hid));
  EXPECT_TRUE(IsHandleOpen(hid.m_hEvent));
  EXPECT_EQ(hid.m_bConnected, 1);
  hid.CloseHandles();  // closing what is not open does nothing
  EXPECT_TRUE(AllFileHandlesClosed(hid));
}

}  // namespace
