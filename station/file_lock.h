// Holds a file's exclusive lock while alive: whether a records file is still empty (and so gets
// the header) is known only to the one writer that holds it, of the several ports (threads or
// processes, each with its own handle) that append to it.
#pragma once

namespace station {

class FileLock {
 public:
  explicit FileLock(int fd);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

}  // namespace station
