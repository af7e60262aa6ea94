// --records FILE: each record appended as it is stored, CSV or JSON Lines by the file's name,
// on the disk before the part's result is told.
#pragma once

#include <optional>
#include <string>

#include "station/part_record.h"

namespace station {

enum class RecordFileFormat { Csv, JsonLines };

// By the name's extension: .csv or .jsonl; nothing for any other.
std::optional<RecordFileFormat> RecordFileFormatOf(const std::string& path);

class RecordFile {
 public:
  RecordFile() = default;
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Opens the file for appending, created readable by its user only; false with `error` set.
  // A link, a file that is no regular one or one another user could have planted is refused.
  bool Open(const std::string& path, std::string& error);
  // Whether Open refused the file for its owner, its mode or its folder's, or as a link.
  bool Untrusted() const { return untrusted_; }
  // Appends the record (after the CSV header when the file is empty) and syncs it to the disk.
  bool Append(const PartRecord& record, std::string& error);

 private:
  int fd_ = -1;
  RecordFileFormat format_ = RecordFileFormat::Csv;
  bool untrusted_ = false;
};

}  // namespace station
