// A station's own files (its store, records, spool entries and backups) as ssh treats its own:
// never opened through a final symbolic link, never waited on (a FIFO), and refused when
// another user could have planted or may change them.
#pragma once

#include <string>

struct StationFileOpen {
  int fd = -1;             // the open file; -1 when refused
  bool untrusted = false;  // refused for its owner, its mode or its folder's
  std::string error;       // why refused
};

// Why a station may not trust the file at `path`, its final symbolic link not followed: a link,
// owned by another user than this one and root, writable by its group or others, or in a folder
// others may write without the sticky bit. The file's owner and mode are named. Empty when it
// may, and for a missing file whose folder it may. POSIX only; Windows trusts its ACLs.
std::string UntrustedStationFile(const std::string& path);

// Why not the folder: writable by others without the sticky bit. Empty when it may be used.
std::string UntrustedStationFolder(const std::string& folder);

// Opens `path` with `flags` (O_RDONLY, O_WRONLY | O_APPEND, ...) never through a final link and
// never waiting; `create`: a missing file is made with O_EXCL and `mode`. A file that is no
// regular one, or is untrusted as above, is refused (and closed). POSIX only.
StationFileOpen OpenStationFile(const std::string& path, int flags, bool create, unsigned mode);
