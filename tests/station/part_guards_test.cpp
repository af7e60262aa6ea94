// Kept and protected ranges, the CRC-32 of a sparse image and the backup file's name.
#include "station/part_guards.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "station/backup_name.h"
#include "station/crc32.h"

namespace {

using Mask = std::vector<std::uint8_t>;

// Builds a 2048-byte mask with 1 at every address inside any of the ranges, both ends included. An
// empty list gives all zeros. The ranges must lie below 2048.
Mask Marked(const std::vector<AddressRange>& ranges) {
  Mask mask(2048, 0);
  for (const AddressRange range : ranges) {
    for (unsigned a = range.first; a <= range.last; ++a) mask[a] = 1;
  }
  return mask;
}

// A sparse image's CRC covers its named bytes in order, as if the gaps were not there.
TEST(Crc32OfNamedBytes, LeavesTheGapsOut) {
  std::array<std::uint8_t, 2048> bytes;
  bytes.fill(0xA5);
  std::memcpy(bytes.data() + 0x010, "1234", 4);
  std::memcpy(bytes.data() + 0x7FB, "56789", 5);
  const Mask named = Marked({{0x010, 0x013}, {0x7FB, 0x7FF}});
  // The named bytes, taken in order, are "123456789", whose CRC-32 is the standard check value
  // 0xCBF43926. The 0xA5 bytes in the gap must not enter the sum.
  EXPECT_EQ(station::Crc32(bytes.data(), {0x010, 0x7FF}, named.data()), 0xCBF43926u);
  // Without the mask, the whole range.
  EXPECT_EQ(station::Crc32(bytes.data(), {0x010, 0x7FF}, nullptr),
            station::Crc32(bytes.data(), {0x010, 0x7FF}));
  // Confirms that the 0xA5 gap bytes change the full-range sum, so the first check really depends
  // on the mask.
  EXPECT_NE(station::Crc32(bytes.data(), {0x010, 0x7FF}, nullptr), 0xCBF43926u);
}

struct ProtectCase {
  const char* name;
  AddressRange range;               // the image's range
  std::vector<AddressRange> named;  // empty: the whole range
  std::vector<AddressRange> kept;
  std::vector<AddressRange> protect;
  int first;  // the first protected address written, -1 for none
  // Left at {0, 0} for cases where first is -1.
  AddressRange hit{0, 0};
};
void PrintTo(const ProtectCase& c, std::ostream* os) { *os << c.name; }

// PartlyKept traces as follows: kept 0x3F0-0x3F7 carries no new data. The first new byte inside
// the protected 0x3F0-0x3FF is therefore 0x3F8, and the hit reports the whole protected range.
// LowestOfSeveral expects the lowest address (0x100) even though its range is listed second.
const ProtectCase kProtectCases[] = {
    {"Disjoint", {0x000, 0x3FF}, {}, {}, {{0x400, 0x7FF}}, -1},
    {"LastByteOfTheImage", {0x000, 0x3FF}, {}, {}, {{0x3FF, 0x4FF}}, 0x3FF, {0x3FF, 0x4FF}},
    {"LowestOfSeveral", {0x000, 0x7FF}, {}, {}, {{0x700, 0x70F}, {0x100, 0x100}}, 0x100,
     {0x100, 0x100}},
    {"KeptBytesWriteNoNewData", {0x000, 0x3FF}, {}, {{0x3F0, 0x3FF}}, {{0x3F0, 0x3FF}}, -1},
    {"PartlyKept", {0x000, 0x3FF}, {}, {{0x3F0, 0x3F7}}, {{0x3F0, 0x3FF}}, 0x3F8,
     {0x3F0, 0x3FF}},
    {"InAGapOfASparseImage", {0x000, 0x3FF}, {{0x000, 0x00F}, {0x3F0, 0x3FF}}, {},
     {{0x010, 0x3EF}}, -1},
    {"SparseImageNamesOne", {0x000, 0x3FF}, {{0x000, 0x00F}, {0x205, 0x205}}, {},
     {{0x010, 0x3EF}}, 0x205, {0x010, 0x3EF}},
};

class ProtectedWrites : public ::testing::TestWithParam<ProtectCase> {};

TEST_P(ProtectedWrites, NameTheFirstByteOfNewDataInsideAProtectedRange) {
  const ProtectCase& c = GetParam();
  const Mask named = Marked(c.named);
  // With no named ranges, a null mask is passed, so the whole image range counts as written.
  const Mask writes =
      station::NewDataMask(c.range, c.named.empty() ? nullptr : named.data(), c.kept);
  const auto hit = station::FirstProtectedWrite(writes, c.protect);
  ASSERT_EQ(hit.has_value(), c.first >= 0);
  // No hit means there is no address or range to compare.
  if (!hit) return;
  EXPECT_EQ(hit->address, c.first);
  EXPECT_EQ(hit->range.first, c.hit.first);
  EXPECT_EQ(hit->range.last, c.hit.last);
}

INSTANTIATE_TEST_SUITE_P(Station, ProtectedWrites, ::testing::ValuesIn(kProtectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Kept bytes are the part's where the image names them, and nowhere else.
TEST(KeptBytes, ThePartsBytesGoInWhereTheImageWritesInsideAKeptRange) {
  std::array<std::uint8_t, 2048> image;
  std::array<std::uint8_t, 2048> held;
  image.fill(0x11);
  held.fill(0x22);
  // Kept 0x0F8-0x12F meets the named bytes only at 0x0F8-0x0FF and 0x120-0x12F. The gap
  // 0x100-0x11F and kept 0x300-0x30F, which lies outside the image's 0x000-0x1FF, keep 0x11.
  const Mask named = Marked({{0x000, 0x0FF}, {0x120, 0x1FF}});
  const std::vector<AddressRange> kept{{0x0F8, 0x12F}, {0x300, 0x30F}};
  station::PutBack(image.data(), held.data(),
                   station::KeptMask({0x000, 0x1FF}, named.data(), kept));
  for (unsigned a = 0; a < 2048; ++a) {
    const bool put = (a >= 0x0F8 && a <= 0x0FF) || (a >= 0x120 && a <= 0x12F);
    ASSERT_EQ(image[a], put ? 0x22 : 0x11) << a;
  }
}

TEST(Overlap, IsTheSharedAddressesOrNone) {
  // Ranges that touch but share no address give no overlap.
  EXPECT_FALSE(station::Overlap({0x000, 0x3FF}, {0x400, 0x4FF}));
  // The range given first is the higher one, and the result is still the shared 0x3F0-0x3FF.
  const auto both = station::Overlap({0x3F0, 0x40F}, {0x000, 0x3FF});
  ASSERT_TRUE(both);
  EXPECT_EQ(both->first, 0x3F0);
  EXPECT_EQ(both->last, 0x3FF);
}

TEST(BackupFileName, IsTheProgrammerTheUtcTimeAndTheCrc) {
  const std::time_t when = 1797442044;  // 2026-12-16 17:27:24 UTC
  EXPECT_EQ(station::BackupFileName("/dev/hidraw3", when, 0x1A2B3C4D),
            "hidraw3-20261216T172724Z-1A2B3C4D.hex");
  // The ':' of "sim:0" becomes '-', and the trailing 2 appears as a "-2" suffix before ".hex".
  EXPECT_EQ(station::BackupFileName("sim:0", when, 0x0000ABCD, 2),
            "sim-0-20261216T172724Z-0000ABCD-2.hex");
  // Nothing of a path may lead elsewhere or hide the file.
  EXPECT_EQ(station::ProgrammerFileName("/dev/"), "programmer");
  // ".." becomes "-.", so the name neither starts with a dot nor names the parent folder.
  EXPECT_EQ(station::ProgrammerFileName(".."), "-.");
  EXPECT_EQ(station::ProgrammerFileName("\\\\?\\hid#vid_1209&pid_0001#7&1"),
            "hid-vid_1209-pid_0001-7-1");
  // A space, a newline and '*' each become one '-'.
  EXPECT_EQ(station::ProgrammerFileName("a b\n*"), "a-b--");
}

}  // namespace
