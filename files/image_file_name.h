// The longest image file name: what the dialog's file name box holds. A longer name cut to fit
// would be another file's, so it is refused wherever a name comes in (the box, the file chooser,
// the saved setting, --file).
#pragma once

#include <cstddef>
#include <string>

inline constexpr std::size_t IMAGE_FILE_NAME_MAX_LENGTH = 1023;

// Whether the name fits; one that does not is never used as an image file.
inline bool FitsImageFileName(const std::string& path) {
  return path.size() <= IMAGE_FILE_NAME_MAX_LENGTH;
}
