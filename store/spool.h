// Part records kept on the station while its store cannot take them: one file per part in a
// folder of the store's own, each written whole or not at all and on the disk before the part's
// result is told, sent before the next part starts.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/store.h"

namespace station {

struct SpoolEntry {
  std::string store;  // the store it belongs to, as messages name it
  std::optional<Reservation> reservation;  // the part's first
  Settlement settlement = Settlement::Used;
  std::vector<Settling> more;  // its others (only with a first), in its fields' order
  PartRecord record;

  // Every reservation with what becomes of it, the first field's first.
  std::vector<Settling> Settlings() const {
    std::vector<Settling> all;
    if (reservation) all.push_back({*reservation, settlement});
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }
};

// The entry as its file holds it, and back; nothing (with `error`) for text that is not one.
std::string SpoolText(const SpoolEntry& entry);
std::optional<SpoolEntry> ParseSpoolText(const std::string& text, std::string& error);

class Spool {
 public:
  // The spool of the store named `store`, under the station's data folder `dataFolder`.
  Spool(const std::string& dataFolder, const std::string& store);
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  const std::string& Folder() const { return folder_; }

  // Holds the spool to this process until Unlock (or the end), creating its folder (readable by
  // its user only): entries are written, sent and forgotten by one process at a time.
  bool Lock(std::string& error);
  void Unlock();

  // Writes the entry into a file of its own (readable by its user only): a temporary file,
  // synced, linked under a name no other entry holds and the folder synced. `path` gets the
  // file's name.
  bool Write(const SpoolEntry& entry, std::string& path, std::string& error);
  // The waiting entries' files, oldest first; none when the folder is missing.
  bool Files(std::vector<std::string>& paths, std::string& error) const;
  std::optional<SpoolEntry> Read(const std::string& path, std::string& error) const;
  // Forgets a sent entry: its file removed, the folder synced.
  bool Remove(const std::string& path, std::string& error) const;

 private:
  std::string folder_;
  std::string store_;
  int lock_ = -1;
};

}  // namespace station
