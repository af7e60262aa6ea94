// Text streams opened by name with the sharing the tool relies on: a stream opened for writing is
// shared with nobody, one opened for reading with readers only. Another copy of the tool that holds
// a file open therefore makes the open fail instead of mixing two writers in one file.
#pragma once

#include <cstdio>

// mode is "w" (created or truncated, exclusive) or "r" (shared with other readers, regular files
// only), in text mode, or "rb", as "r" in binary mode. Neither waits: a FIFO without its other end is refused.
// Returns nullptr when the file cannot be opened or another holder is in the way; a refused "w"
// leaves the file's contents untouched, and errno tells why (an errno value or a FILE_ERROR_ of
// file_error.h). The sharing ends with fclose.
FILE* OpenSharedStream(const char* path, const char* mode);
