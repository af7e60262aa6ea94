// Writes an image file so that the operator's old file survives a pass that fails or is stopped:
// the new contents go to a temporary file beside the target, which replaces the target in one
// rename only when the pass completes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class ImageFileReplacement {
 public:
  ImageFileReplacement() = default;
  ~ImageFileReplacement();  // abandons what was neither committed nor abandoned
  ImageFileReplacement(const ImageFileReplacement&) = delete;
  ImageFileReplacement& operator=(const ImageFileReplacement&) = delete;

  // Refused (false) wherever opening the target for writing would be: it cannot be written (missing
  // folder, a directory, no permission) or another holder has it open; and where it is no regular
  // file (a FIFO, a device), which could block or never end. The target's contents stay as they
  // are; while open, an existing target is held exclusively, as a stream opened for writing is,
  // and a missing one is made only at Commit (on Linux), so nothing is left of it should the
  // pass never complete. When no temporary file can be made beside an existing target (an
  // unwritable folder), what is written is held apart and goes over the target in place only at
  // Commit. A symbolic link is followed, also to a file that does not exist yet.
  // `binary`: the stream writes bytes as they are (a binary image), else as text.
  bool Open(const std::string& target, bool binary = false);

  // As Open, for a file that must not exist yet: refused (EEXIST) when it does, and Commit
  // never puts the contents over a file that appeared meanwhile. `ownerOnly`: readable and
  // writable by the user alone (on Linux).
  bool OpenNew(const std::string& target, bool ownerOnly);

  FILE* Stream() const { return stream_; }  // nullptr when not open
  bool IsOpen() const { return stream_ != nullptr; }
  bool WritesInPlace() const { return IsOpen() && temporary_.empty(); }

  // Puts the written contents in place of the target and releases it. On failure the temporary
  // file is removed and the target keeps its old contents.
  bool Commit();

  // Drops what was written: the temporary file goes, and a target that Open created goes too.
  void Abandon();

  // Why the latest Open or Commit failed: an errno value or a FILE_ERROR_ of file_error.h.
  int Error() const { return error_; }

 private:
  void Release();

  std::string target_;     // the file that gets replaced (links followed)
  std::string temporary_;  // empty when writing in place
  FILE* stream_ = nullptr;  // the temporary file, or the spool held apart for writing in place
  bool createdTarget_ = false;
  bool noReplace_ = false;  // OpenNew: Commit leaves an existing target alone
  int error_ = 0;
#ifdef _WIN32
  void* lock_ = nullptr;  // the target's handle, opened with no sharing
#else
  int lock_ = -1;  // the target's descriptor, holding an exclusive advisory lock
  char* spool_ = nullptr;  // the memory behind stream_ when writing in place
  std::size_t spoolSize_ = 0;
#endif
};

// Writes the image file for [first, last] of `image` in place of `target` in one step; false (the
// old file kept) when it cannot.
bool ReplaceImageFile(const std::string& target, const std::uint8_t* image, std::uint16_t first,
                      std::uint16_t last);
