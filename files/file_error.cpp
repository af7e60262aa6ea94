#include "files/file_error.h"

#include <cerrno>
#include <cstring>

std::string FileErrorText(int error) {
  switch (error) {
    case 0:
      return "unknown error";
    case EISDIR:
      return "is a folder";
    case FILE_ERROR_HELD:
      return "is held open by another program";
    case FILE_ERROR_NOT_REGULAR:
    case ENXIO:  // a FIFO without a reader, a device without its driver
      return "is not a regular file";
    default:
      return std::strerror(error);
  }
}
