// dorvane-sim's command line, its messages for a missing or closed /dev/uhid, and how it finds
// the hidraw node the kernel made for its device; none of it needs the kernel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/uhid/tool_options.h"
#include "sim/uhid/uhid_node.h"
#include "sim_link.h"
#include "support/temp_folder.h"

namespace sim_test {
namespace {

using sim::uhid::ParseToolCommandLine;
using sim::uhid::ToolParseOutcome;

TEST(SimToolOptions, TakeTheSimulationOptionsAndTheIds) {
  const auto parsed = ParseToolCommandLine(
      {"--vid", "0xABCD", "--pid=2", "--sim-fill", "00", "--sim-seed", "seed.txt",
       "--sim-chunk", "5", "--sim-report-bytes", "63", "--sim-report-ms", "1",
       "--sim-write-ms", "2", "--sim-silent", "--sim-write-protect", "--sim-unplug-after", "20",
       "--sim-dump", "dump.txt", "--format", "bin", "--port", "fixture-a/3"});
  ASSERT_EQ(parsed.outcome, ToolParseOutcome::Run) << parsed.error;
  const auto& o = parsed.options;
  EXPECT_EQ(o.vendorId, 0xABCD);
  EXPECT_EQ(o.productId, 0x0002);
  EXPECT_EQ(o.simulation.fill, 0x00);
  EXPECT_EQ(o.simulation.seedFile, "seed.txt");
  EXPECT_EQ(o.simulation.chunk, 5u);
  EXPECT_EQ(o.simulation.reportBytes, 63u);
  EXPECT_EQ(o.simulation.reportDelayMs, 1u);
  EXPECT_EQ(o.simulation.writeDelayMs, 2u);
  EXPECT_TRUE(o.simulation.silent);
  EXPECT_TRUE(o.simulation.writeProtected);
  EXPECT_EQ(o.simulation.unplugAfterReports, 20u);
  EXPECT_EQ(o.simulation.dumpFile, "dump.txt");
  EXPECT_EQ(o.simulation.format, ImageFormat::Binary);
  EXPECT_EQ(o.port, "fixture-a/3");

  const auto defaults = ParseToolCommandLine({});
  ASSERT_EQ(defaults.outcome, ToolParseOutcome::Run);
  EXPECT_EQ(defaults.options.vendorId, 0x1209);
  EXPECT_EQ(defaults.options.productId, 0x0001);
  EXPECT_EQ(defaults.options.simulation.reportBytes, 64u);
  EXPECT_FALSE(defaults.options.simulation.unplugAfterReports.has_value());
  EXPECT_EQ(defaults.options.port, "");
  EXPECT_EQ(ParseToolCommandLine({"--sim-silent", "--help"}).outcome, ToolParseOutcome::Help);
}

struct BadOptionCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string error;
};

class SimToolBadOptions : public ::testing::TestWithParam<BadOptionCase> {};

TEST_P(SimToolBadOptions, AreRefusedNamingTheOption) {
  const auto parsed = ParseToolCommandLine(GetParam().arguments);
  EXPECT_EQ(parsed.outcome, ToolParseOutcome::Error);
  EXPECT_EQ(parsed.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimToolBadOptions,
    ::testing::Values(
        BadOptionCase{"vid_five_digits", {"--vid", "12345"},
                      "--vid needs one to four hexadecimal digits, not '12345'"},
        BadOptionCase{"pid_not_hex", {"--pid", "zz"},
                      "--pid needs one to four hexadecimal digits, not 'zz'"},
        BadOptionCase{"pid_bare_prefix", {"--pid", "0x"},
                      "--pid needs one to four hexadecimal digits, not '0x'"},
        BadOptionCase{"report_bytes_zero", {"--sim-report-bytes", "0"},
                      "--sim-report-bytes needs a whole number of bytes from 1 to 64, not '0'"},
        BadOptionCase{"report_bytes_65", {"--sim-report-bytes", "65"},
                      "--sim-report-bytes needs a whole number of bytes from 1 to 64, not '65'"},
        BadOptionCase{"unplug_at_once", {"--sim-unplug-after", "0"},
                      "--sim-unplug-after needs a whole number of reports from 1 on, not '0'"},
        BadOptionCase{"chunk_32", {"--sim-chunk", "32"},
                      "--sim-chunk needs a whole number from 1 to 31, not '32'"},
        BadOptionCase{"missing_value", {"--sim-dump"}, "--sim-dump needs a value"},
        BadOptionCase{"value_on_a_flag", {"--sim-silent=1"}, "--sim-silent takes no value"},
        BadOptionCase{"cli_only_option", {"--file", "x.txt"}, "unknown option '--file'"},
        BadOptionCase{"several_programmers", {"--sim-count", "2"},
                      "--sim-count does not apply to dorvane-sim: it presents one programmer "
                      "(start one dorvane-sim for each)"},
        BadOptionCase{"parts", {"--sim-parts", "2"},
                      "--sim-parts, --sim-plug-ms and --sim-fault-every do not apply to "
                      "dorvane-sim: it presents one device until it is stopped (start one "
                      "dorvane-sim for each part)"},
        BadOptionCase{"port_with_blank", {"--port", "a b"},
                      "--port needs 1 to 63 printable characters without blanks, not 'a b'"},
        BadOptionCase{"format_unknown", {"--format", "srec"},
                      "--format needs text, bin or ihex, not 'srec'"},
        BadOptionCase{"operation_word", {"read"}, "unexpected argument 'read'"}),
    CaseName());

TEST(UhidOpen, SaysWhatIsMissing) {
  const struct {
    int error;
    const char* says;
  } cases[] = {
      {ENOENT, "/dev/uhid does not exist: the uhid module is not loaded"},
      {ENODEV, "/dev/uhid has no driver: the uhid module is not loaded"},
      {ENXIO, "/dev/uhid has no driver: the uhid module is not loaded"},
      {EACCES, "no permission to open /dev/uhid: run dorvane-sim as root"},
      {EPERM, "no permission to open /dev/uhid: run dorvane-sim as root"},
      {EBUSY, "cannot open /dev/uhid: "},
  };
  for (const auto& c : cases) {
    const std::string text = sim::uhid::UhidOpenError("/dev/uhid", c.error);
    EXPECT_EQ(text.rfind(c.says, 0), 0u) << text;
  }

  TempFolder folder;
  std::string error;
  EXPECT_EQ(sim::uhid::OpenUhid(folder / "uhid", error), -1);
  EXPECT_EQ(error, sim::uhid::UhidOpenError(folder / "uhid", ENOENT));
}

TEST(HidrawNode, IsFoundByThePhysicalPathTheDeviceWasMadeWith) {
  TempFolder folder;
  const auto entry = [&](const std::string& name, const std::string& uevent) {
    std::filesystem::create_directories(folder / (name + "/device"));
    WriteText(folder / (name + "/device/uevent"), uevent);
  };
  entry("hidraw0", "DRIVER=hid-generic\nHID_ID=0003:00001209:00000001\n"
                   "HID_PHYS=dorvane-sim/41\n");
  entry("hidraw7", "DRIVER=hid-generic\nHID_PHYS=dorvane-sim/4\nHID_UNIQ=\n");
  entry("hidraw12", "DRIVER=hid-generic\nHID_ID=0003:00001209:00000001\n"
                    "HID_PHYS=dorvane-sim/44\nHID_UNIQ=\n");
  const std::string classDir = folder / "";

  EXPECT_EQ(sim::uhid::FindHidrawNode(classDir, "dorvane-sim/41"), "/dev/hidraw0");
  EXPECT_EQ(sim::uhid::FindHidrawNode(classDir, "dorvane-sim/4", "/devices"),
            "/devices/hidraw7");
  EXPECT_FALSE(sim::uhid::FindHidrawNode(classDir, "dorvane-sim/5").has_value());
  EXPECT_FALSE(sim::uhid::FindHidrawNode(folder / "absent", "dorvane-sim/41").has_value());
}

}  // namespace
}  // namespace sim_test
