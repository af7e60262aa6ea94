/*
 * Loads, opens and commits image files for the command line's own operations, reporting each
 * failure as the dialog would. The dialog's outcome message becomes the result, followed by a
 * failure line with the reason. LoadImage sorts failures into a failed open, a bad line, a refused
 * file and an empty file. OpenImageOutput and CommitImageOutput are called in that order on one
 * replacement.
 */
#include "engine/image_io.h"

#include <cerrno>

#include "dialog/dorvane_dlg.h"
#include "base/format.h"
#include "files/file_error.h"

namespace engine {
namespace {

void Show(RunOutput& told, Outcome outcome, int line = 0) {
  told.Result(OutcomeMessage(outcome, line));
}

// As the dialog: a name its box cannot hold whole is no image file. (The log is refused before
// the operation starts.)
bool Usable(const std::string& path) { return FitsImageFileName(path); }

}  // namespace

std::optional<LoadedImage> LoadImage(const std::string& path, std::optional<ImageFormat> given,
                                     std::uint16_t binaryStart, RunOutput& told, Outcome& failure) {
  ImageFormat format = ImageFormat::Text;
  // When Usable refuses the name, no open runs and this errno gives the reason; otherwise the open
  // sets errno itself.
  errno = ENAMETOOLONG;  // for a name the box cannot hold; the open says why otherwise
  FILE* file = Usable(path) ? OpenImageToRead(path, given, format) : nullptr;
  if (file == nullptr) {
    // errno is saved before Show and Format run, since they may change it.
    const int reason = errno;
    failure = Outcome::FileFailed;
    Show(told, failure);
    told.Failure(base::Format("cannot read the image file '%s': %s", path.c_str(),
                 FileErrorText(reason).c_str()));
    return std::nullopt;
  }
  LoadedImage image;
  // These start inverted so that a file naming no address leaves first > last and ends as NoData.
  std::uint16_t first = 0x7FFF;
  std::uint16_t last = 0;
  ImageFileError error;
  const bool read = ReadImage(file, format, binaryStart, image.bytes.data(), first, last, &error,
                              image.named.data());
  std::fclose(file);
  // A positive line number marks one bad line (BadLine); without one the file is refused as a
  // whole (BadFile).
  if (!read && error.line > 0) {
    failure = Outcome::BadLine;
    Show(told, failure, error.line);
    told.Failure(base::Format("line %d of '%s': %s", error.line, path.c_str(),
                 error.reason.c_str()));
    return std::nullopt;
  }
  if (!read) {
    failure = Outcome::BadFile;
    Show(told, failure);
    told.Failure(base::Format("cannot read the image file '%s': holds %s", path.c_str(),
                 error.reason.c_str()));
    return std::nullopt;
  }
  if (first > last) {
    failure = Outcome::NoData;
    Show(told, failure);
    told.Failure(base::Format("cannot read the image file '%s': holds no EEPROM data",
                 path.c_str()));
    return std::nullopt;
  }
  // The range runs from the lowest to the highest named address, gaps included; `named` tells
  // which addresses inside it are real.
  image.range = AddressRange{first, last};
  return image;
}

bool OpenImageOutput(ImageFileReplacement& output, const std::string& path, ImageFormat format,
                     RunOutput& told) {
  // An unusable name short-circuits, so nothing is opened.
  if (Usable(path) && output.Open(path, IsBinaryFormat(format))) return true;
  Show(told, Outcome::FileFailed);
  return false;
}

bool CommitImageOutput(ImageFileReplacement& output, ImageFormat format,
                       const std::uint8_t* image, AddressRange range, RunOutput& told) {
  WriteImage(output.Stream(), format, image, range.first, range.last);
  // A failed commit is told as the dialog's WriteFailed message.
  if (output.Commit()) return true;
  Show(told, Outcome::WriteFailed);
  return false;
}

}  // namespace engine
