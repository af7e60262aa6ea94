/*
 * Keeps part records in files while the store cannot be reached. SpoolText and ParseSpoolText turn
 * an entry into key=value lines between a fixed first line and an "end" line, and back. A Spool
 * has one folder per store, named by the CRC of the store's name. Its Lock holds an exclusive
 * flock on a lock file there, so only one process at a time uses the spool. Write creates a file
 * through a synced temporary and a hard link, Files lists the entries in name order, Read parses
 * an entry and checks its store, and Remove unlinks it and syncs the folder.
 */
#include "store/spool.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "files/station_file.h"
#include "station/record_fields.h"
#include "station/record_format.h"
#include "station/write_all.h"
#include "store/store_place.h"

namespace station {
namespace {

// ParseSpoolText refuses any text whose first line is not exactly this.
constexpr const char* kFirstLine = "dorvane spool entry 1";
// Files counts only names with this ending; temporaries start with a dot and end in .new.
constexpr const char* kEnding = ".entry";
// Write gives up after this many names are found taken.
constexpr int kNameAttempts = 1000;

// Backslash, newline and carriage return are escaped so each value stays on its own line; a value
// holding a newline is written as a backslash followed by n.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// Reverses Escaped: a backslash followed by n or r gives newline or return, followed by anything
// else gives that character, and a trailing lone backslash is kept.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
      out += text[i] == 'n' ? '\n' : text[i] == 'r' ? '\r' : text[i];
    } else {
      out += text[i];
    }
  }
  return out;
}

// Accepts only a whole decimal string; empty text, trailing characters or a value out of range
// gives nothing. errno is cleared first so an earlier error is not mistaken for this one.
std::optional<std::int64_t> Number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return std::nullopt;
  return value;
}

// Syncing the directory makes a name that was created or removed durable, not only the file's
// data.
bool SyncFolder(const std::string& folder, std::string& error) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    error = "cannot sync the folder '" + folder + "': " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace

std::string SpoolText(const SpoolEntry& entry) {
  const PartRecord& r = entry.record;
  std::string text = std::string(kFirstLine) + "\n";
  const auto add = [&text](const char* key, const std::string& value) {
    text += std::string(key) + "=" + Escaped(value) + "\n";
  };
  add("store", entry.store);
  // Reservation keys are written only when there is a first reservation; the others follow with
  // numbered keys.
  if (entry.reservation) {
    add("pool", entry.reservation->pool);
    add("number", std::to_string(entry.reservation->number));
    add("settlement", SettlementName(entry.settlement));
  }
  // The other fields' as pool2, number2, settlement2, ...: an entry of one reads as before.
  for (std::size_t i = 0; i < entry.more.size(); ++i) {
    const std::string n = std::to_string(i + 2);
    add(("pool" + n).c_str(), entry.more[i].reservation.pool);
    add(("number" + n).c_str(), std::to_string(entry.more[i].reservation.number));
    add(("settlement" + n).c_str(), SettlementName(entry.more[i].settlement));
  }
  for (const RecordField& field : RecordFields()) {
    // Text fields are written even when empty. An absent number is left out, and ParseSpoolText
    // reads a missing key as absent.
    const FieldValue value = FieldValueOf(field, r);
    if (field.kind == FieldKind::Text) {
      add(field.spoolKey, value.text);
    } else if (value.number) {  // an absent number is left out
      add(field.spoolKey, std::to_string(*value.number));
    }
  }
  add("end", "");  // a file cut short lacks it
  return text;
}

// Reads the text line by line: the first line must be the marker, and every later line needs an
// '='. The key ends at the first '=', so a value may hold more of them. Without an "end" key the
// text counts as cut short.
std::optional<SpoolEntry> ParseSpoolText(const std::string& text, std::string& error) {
  std::map<std::string, std::string> fields;
  std::size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a newline is still read.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (first) {
      if (line != kFirstLine) {
        error = "not a spooled record";
        return std::nullopt;
      }
      first = false;
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      error = "a line without '='";
      return std::nullopt;
    }
    // A repeated key keeps its last value.
    fields[line.substr(0, equals)] = Unescaped(line.substr(equals + 1));
  }
  // If `first` is still set, the text was empty.
  if (first || !fields.count("end")) {
    error = "cut short";
    return std::nullopt;
  }
  // operator[] gives an empty string for a missing key, so a missing text field reads as empty.
  const auto text_ = [&fields](const char* key) { return fields[key]; };
  const auto number = [&fields](const char* key) -> std::optional<std::int64_t> {
    const auto found = fields.find(key);
    return found == fields.end() ? std::nullopt : Number(found->second);
  };
  SpoolEntry entry;
  entry.store = text_("store");
  // The first reservation's keys have no number; the others' 2, 3, ...
  for (int i = 1; fields.count(i == 1 ? "number" : "number" + std::to_string(i)); ++i) {
    const std::string suffix = i == 1 ? "" : std::to_string(i);
    const auto n = number(("number" + suffix).c_str());
    const std::string settlement = text_(("settlement" + suffix).c_str());
    // A negative number or an unknown settlement name makes the whole entry unreadable.
    if (!n || *n < 0 ||
        (settlement != "used" && settlement != "free" && settlement != "retired")) {
      error = "a reservation that cannot be read";
      return std::nullopt;
    }
    const Settling settling{Reservation{text_(("pool" + suffix).c_str()),
                                        static_cast<std::uint64_t>(*n)},
                            settlement == "used"   ? Settlement::Used
                            : settlement == "free" ? Settlement::Free
                                                   : Settlement::Retired};
    if (i == 1) {
      entry.reservation = settling.reservation;
      entry.settlement = settling.settlement;
    } else {
      entry.more.push_back(settling);
    }
  }
  for (const RecordField& field : RecordFields()) {
    const FieldValue value = field.kind == FieldKind::Text ? FieldValue{text_(field.spoolKey), {}}
                                                           : FieldValue{{}, number(field.spoolKey)};
    // SetField decides whether the value suits the field; a refusal stops the parse and names the
    // key.
    if (!SetField(field, entry.record, value)) {
      error = "a " + std::string(field.spoolKey) + " that cannot be read";
      return std::nullopt;
    }
  }
  return entry;
}

Spool::Spool(const std::string& dataFolder, const std::string& store) : store_(store) {
  // One folder per store: a station that names another store later sends nothing there.
  const unsigned long key =
      crc32(0L, reinterpret_cast<const Bytef*>(store.data()), static_cast<uInt>(store.size()));
  char name[16];
  // The CRC is printed as eight zero-padded hexadecimal digits; a key of 0x1a2b gives the folder
  // 00001a2b.
  std::snprintf(name, sizeof name, "%08lx", key);
  folder_ = dataFolder + "/spool/" + name;
}

Spool::~Spool() { Unlock(); }

bool Spool::Lock(std::string& error) {
  // A Spool already holding the lock returns at once, so Lock can be called before each Write.
  if (lock_ >= 0) return true;
  const std::string path = folder_ + "/lock";
  if (!CreateFoldersFor(path, error)) return false;
  // A spool another user could write to would let them add or take parts' records.
  const StationFileOpen opened = OpenStationFile(path, O_RDWR, true, 0600);
  lock_ = opened.fd;
  if (lock_ < 0) {
    error = "cannot open '" + path + "': " + opened.error;
    return false;
  }
  // flock waits until any other holder lets go. A call interrupted by a signal is retried, and any
  // other failure closes the file.
  while (::flock(lock_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    error = "cannot lock '" + path + "': " + std::strerror(errno);
    Unlock();
    return false;
  }
  return true;
}

// Closing the descriptor releases the flock.
void Spool::Unlock() {
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
}

bool Spool::Write(const SpoolEntry& entry, std::string& path, std::string& error) {
  // Write takes the lock itself, so callers need not.
  if (!Lock(error)) return false;
  // The record's time, this process and a count of its entries; the parts of one run may end
  // within the same millisecond, so a name is only taken when no file holds it yet.
  static std::atomic<unsigned> written{0};
  // Colons become dashes, so a time of 12:30:05 puts 12-30-05 in the name. The name begins with
  // the record's time, then the pid, then the count.
  std::string stamp = entry.record.time;
  std::replace(stamp.begin(), stamp.end(), ':', '-');
  const std::string text = SpoolText(entry);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    char count[16];
    // The counter is shared by every Spool in the process, wraps at a million and is printed as
    // six digits, so 42 gives 000042.
    std::snprintf(count, sizeof count, "%06u", written++ % 1000000u);
    const std::string name = stamp + "-" + std::to_string(::getpid()) + "-" + count;
    const std::string temporary = folder_ + "/." + name + ".new";
    path = folder_ + "/" + name + kEnding;
    // O_EXCL turns a temporary name that is already taken into a retry with the next count, never
    // an overwrite.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      error = "cannot create '" + temporary + "': " + std::strerror(errno);
      return false;
    }
    const bool whole = WriteAll(fd, text) && ::fsync(fd) == 0;
    // errno is saved because close may change it.
    const int savedErrno = errno;
    ::close(fd);
    if (!whole) {
      error = "cannot write '" + temporary + "': " + std::strerror(savedErrno);
      ::unlink(temporary.c_str());
      return false;
    }
    // A link fails where the name is taken, where a rename would replace the other entry.
    const bool linked = ::link(temporary.c_str(), path.c_str()) == 0;
    const int linkErrno = errno;
    ::unlink(temporary.c_str());
    // A taken final name means another entry holds it, so a new count is tried; the temporary has
    // already been unlinked either way.
    if (!linked && linkErrno == EEXIST) continue;
    if (!linked) {
      error = "cannot name '" + path + "': " + std::strerror(linkErrno);
      return false;
    }
    // The entry's file already exists under `path` when this sync runs; a failed sync is reported
    // but does not remove it.
    return SyncFolder(folder_, error);
  }
  error = "no free name for an entry in '" + folder_ + "'";
  return false;
}

bool Spool::Files(std::vector<std::string>& paths, std::string& error) const {
  DIR* folder = ::opendir(folder_.c_str());
  if (folder == nullptr) {
    // No folder, or none can be made there: nothing waits.
    if (errno == ENOENT || errno == ENOTDIR) return true;
    error = "cannot read the folder '" + folder_ + "': " + std::strerror(errno);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* item = ::readdir(folder)) {
    const std::string name = item->d_name;
    // Skips names starting with a dot (".", ".." and temporaries) and any name without the entry
    // ending.
    if (name[0] != '.' && name.ends_with(kEnding)) names.push_back(name);
  }
  ::closedir(folder);
  // Names begin with the record's time, so sorting them puts older records first when their times
  // share one format.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) paths.push_back(folder_ + "/" + name);
  return true;
}

std::optional<SpoolEntry> Spool::Read(const std::string& path, std::string& error) const {
  const StationFileOpen opened = OpenStationFile(path, O_RDONLY, false, 0);
  const int fd = opened.fd;
  if (fd < 0) {
    error = "cannot read '" + path + "': " + opened.error;
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  ssize_t n;
  // Reads to end of file, retrying interrupted reads; any other read error ends the loop and the
  // text read so far is parsed.
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::optional<SpoolEntry> entry = ParseSpoolText(text, error);
  // On a parse failure the path is put before the message and the empty result is returned.
  if (!entry) {
    error = "cannot read '" + path + "': " + error;
  } else if (entry->store != store_) {
    // A file naming another store is refused, so its record is never sent to this one.
    error = "'" + path + "' belongs to the store '" + entry->store + "'";
    return std::nullopt;
  }
  return entry;
}

bool Spool::Remove(const std::string& path, std::string& error) const {
  // A file that is already gone counts as removed, so removing it again still succeeds.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    error = "cannot remove '" + path + "': " + std::strerror(errno);
    return false;
  }
  return SyncFolder(folder_, error);
}

}  // namespace station
