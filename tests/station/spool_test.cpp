// The station's spool: each part's entry in a file of its own, whatever else the folder holds.
#include "store/spool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace {

station::SpoolEntry Entry(const std::string& value) {
  station::SpoolEntry entry;
  entry.store = "store.sqlite";
  entry.reservation = station::Reservation{"line1", std::stoull(value)};
  entry.record.time = "2026-03-01T10:00:00.250Z";  // every part ends in the same millisecond
  entry.record.station = "line1-a";
  entry.record.operation = "program";
  entry.record.pool = "line1";
  entry.record.value = value;
  entry.record.result = station::PartResult::Pass;
  return entry;
}

// The values the spool's entries hold.
std::multiset<std::string> Values(const station::Spool& spool) {
  std::vector<std::string> files;
  std::string error;
  EXPECT_TRUE(spool.Files(files, error)) << error;
  std::multiset<std::string> values;
  for (const std::string& file : files) {
    const auto entry = spool.Read(file, error);
    EXPECT_TRUE(entry) << error;
    if (entry) values.insert(entry->record.value);
  }
  return values;
}

// A spool entry's file as stations before this one wrote it: their entries must still be read,
// and theirs ours.
TEST(Spool, AnEntryKeepsItsFormAndReadsBackFieldForField) {
  station::SpoolEntry entry = Entry("1000");
  entry.settlement = station::Settlement::Free;
  station::PartRecord& r = entry.record;
  r.operatorName = "ann";
  r.programmer = "sim:0";
  r.port = "usb-1";
  r.image = "/srv/a.hex";
  r.imageCrc = 0xBEEF0001;
  r.range = AddressRange{0x010, 0x3FF};
  r.result = station::PartResult::Fail;
  r.reason = "line one\nline\\two\r";
  r.firstMismatch = 0x12;
  r.mismatches = 3;
  r.durationMs = 42;
  r.version = "1.2.3";
  const std::string before =
      "dorvane spool entry 1\nstore=store.sqlite\npool=line1\nnumber=1000\n"
      "settlement=free\ntime=2026-03-01T10:00:00.250Z\nstation=line1-a\noperator=ann\n"
      "programmer=sim:0\nport=usb-1\noperation=program\nimage=/srv/a.hex\n"
      "image_crc=3203334145\nrange_first=16\nrange_last=1023\nrecord_pool=line1\n"
      "value=1000\nresult=fail\nreason=line one\\nline\\\\two\\r\nfirst_mismatch=18\n"
      "mismatches=3\nduration_ms=42\nversion=1.2.3\n";
  std::string error;
  // An entry of an older station, without the later keys, reads as one with them empty.
  const auto old = station::ParseSpoolText(before + "end=\n", error);
  ASSERT_TRUE(old) << error;
  EXPECT_EQ(old->record.reason, r.reason);
  EXPECT_TRUE(old->record.job.empty() && old->record.outcome.empty() && !old->record.partCrc);

  r.ended = "2026-03-01T10:00:01.000Z";
  r.job = "/srv/board.ini";
  r.jobSha256 = std::string(64, 'a');
  r.partCrc = 0x12345678;
  r.outcome = "mismatch";
  r.outcomeText = "Data differs at 0x0012";
  r.logFile = "logs/x.txt";
  r.fields = "0x7F0:line1=1000";
  const std::string text = station::SpoolText(entry);
  EXPECT_EQ(text, before +
                      "ended=2026-03-01T10:00:01.000Z\njob=/srv/board.ini\njob_sha256=" +
                      std::string(64, 'a') +
                      "\npart_crc=305419896\noutcome=mismatch\noutcome_text=Data differs at "
                      "0x0012\nlog_file=logs/x.txt\nfields=0x7F0:line1=1000\nend=\n");
  const auto read = station::ParseSpoolText(text, error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(station::SpoolText(*read), text);

  // What is absent is left out, and comes back absent.
  r.imageCrc.reset();
  r.range.reset();
  r.firstMismatch.reset();
  r.partCrc.reset();
  entry.reservation.reset();
  const std::string shorter = station::SpoolText(entry);
  for (const char* key : {"image_crc=", "range_first=", "range_last=", "first_mismatch=",
                          "part_crc=", "number="}) {
    EXPECT_EQ(shorter.find(std::string("\n") + key), std::string::npos) << key;
  }
  const auto back = station::ParseSpoolText(shorter, error);
  ASSERT_TRUE(back) << error;
  EXPECT_FALSE(back->record.imageCrc || back->record.range || back->record.firstMismatch ||
               back->record.partCrc || back->reservation);
  EXPECT_EQ(station::SpoolText(*back), shorter);
}

// A part of several fields keeps each reservation: the first under the keys an entry of one
// has always used, the others numbered after it, each read back with its own settlement.
TEST(Spool, AnEntryKeepsEveryReservationOfAPart) {
  station::SpoolEntry entry = Entry("1000");
  entry.settlement = station::Settlement::Retired;
  entry.more = {{{"macs", 7}, station::Settlement::Free}, {{"line2", 3}, station::Settlement::Used}};
  const std::string text = station::SpoolText(entry);
  EXPECT_NE(text.find("\npool=line1\nnumber=1000\nsettlement=retired\npool2=macs\nnumber2=7\n"
                      "settlement2=free\npool3=line2\nnumber3=3\nsettlement3=used\n"),
            std::string::npos)
      << text;
  std::string error;
  const auto read = station::ParseSpoolText(text, error);
  ASSERT_TRUE(read) << error;
  const std::vector<station::Settling> all = read->Settlings();
  ASSERT_EQ(all.size(), 3u);
  const std::vector<std::pair<std::string, std::uint64_t>> numbers = {
      {all[0].reservation.pool, all[0].reservation.number},
      {all[1].reservation.pool, all[1].reservation.number},
      {all[2].reservation.pool, all[2].reservation.number}};
  EXPECT_EQ(numbers, (std::vector<std::pair<std::string, std::uint64_t>>{
                         {"line1", 1000}, {"macs", 7}, {"line2", 3}}));
  EXPECT_EQ(all[0].settlement, station::Settlement::Retired);
  EXPECT_EQ(all[1].settlement, station::Settlement::Free);
  EXPECT_EQ(all[2].settlement, station::Settlement::Used);
  EXPECT_EQ(station::SpoolText(*read), text);

  std::string broken = text;
  broken.replace(broken.find("settlement3=used"), 16, "settlement3=lost");
  EXPECT_FALSE(station::ParseSpoolText(broken, error));
  EXPECT_EQ(error, "a reservation that cannot be read");
}

TEST(Spool, AnEntryWithAResultOfNoKindIsRefused) {
  std::string text = station::SpoolText(Entry("7"));
  text.replace(text.find("result=pass"), 11, "result=won");
  std::string error;
  EXPECT_FALSE(station::ParseSpoolText(text, error));
  EXPECT_EQ(error, "a result that cannot be read");
}

// The ports of one station: a spool each on one folder, parts ending at the same time.
TEST(Spool, PartsEndingInTheSameMillisecondKeepAnEntryEach) {
  TempFolder data;
  constexpr int kPorts = 8;
  std::vector<std::string> paths(kPorts);
  std::vector<std::thread> ports;
  for (int port = 0; port < kPorts; ++port) {
    ports.emplace_back([&data, &paths, port] {
      station::Spool spool(data / "", "store.sqlite");
      std::string error;
      EXPECT_TRUE(spool.Write(Entry(std::to_string(100 + port)), paths[port], error)) << error;
    });
  }
  for (std::thread& port : ports) port.join();
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), std::size_t{kPorts});

  station::Spool spool(data / "", "store.sqlite");
  EXPECT_EQ(Values(spool), (std::multiset<std::string>{"100", "101", "102", "103", "104", "105",
                                                       "106", "107"}));
}

// Files that already hold the names the next entries would take are never replaced.
TEST(Spool, AnEntryNeverReplacesAFileOfTheSameName) {
  TempFolder data;
  station::Spool spool(data / "", "store.sqlite");
  std::string first;
  std::string error;
  ASSERT_TRUE(spool.Write(Entry("1"), first, error)) << error;
  // The name ends in a count of this process's entries: the next counts' names are taken,
  // three by entries and the fourth by a temporary file.
  const std::size_t countAt = first.size() - std::string("000000.entry").size();
  const unsigned count = static_cast<unsigned>(std::stoul(first.substr(countAt, 6)));
  const std::string stem = first.substr(0, countAt);
  const std::string hidden = spool.Folder() + "/." + stem.substr(spool.Folder().size() + 1);
  const auto named = [](const std::string& start, unsigned n, const char* ending) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06u", n);
    return start + digits + ending;
  };
  for (unsigned i = 1; i <= 3; ++i) {
    WriteText(named(stem, count + i, ".entry"), station::SpoolText(Entry("7")));
  }
  const std::string temporary = named(hidden, count + 4, ".new");
  WriteText(temporary, "another's temporary file\n");

  std::string second;
  ASSERT_TRUE(spool.Write(Entry("2"), second, error)) << error;
  EXPECT_EQ(second, named(stem, count + 5, ".entry"));
  EXPECT_EQ(Values(spool), (std::multiset<std::string>{"1", "2", "7", "7", "7"}));
  EXPECT_EQ(ReadText(temporary), "another's temporary file\n");
}

}  // namespace
