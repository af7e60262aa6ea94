/*
 * Loads image files and writes image output for the command line, using the dialog's outcome
 * messages. Each failure prints its outcome message on out, and LoadImage also sets the caller's
 * failure outcome and prints a cause on err. LoadImage opens, reads and checks an image.
 * CommitImageOutput writes through output.Stream(), so it follows a successful OpenImageOutput on
 * the same ImageFileReplacement.
 */
#include "cli/image_io.h"

#include <cerrno>

#include "dialog/dorvane_dlg.h"
#include "files/file_error.h"

namespace cli {
namespace {

void Show(FILE* out, Outcome outcome, int line = 0) {
  std::fprintf(out, "%s\n", OutcomeMessage(outcome, line).c_str());
  std::fflush(out);
}

// As the dialog: a name its box cannot hold whole is no image file. (The log is refused before
// the operation starts.)
bool Usable(const std::string& path) { return FitsImageFileName(path); }

}  // namespace

std::optional<LoadedImage> LoadImage(const std::string& path, std::optional<ImageFormat> given,
                                     std::uint16_t binaryStart, FILE* out, FILE* err,
                                     Outcome& failure) {
  ImageFormat format = ImageFormat::Text;
  errno = ENAMETOOLONG;  // for a name the box cannot hold; the open says why otherwise
  FILE* file = Usable(path) ? OpenImageToRead(path, given, format) : nullptr;
  if (file == nullptr) {
    // errno is saved at once, before Show and fprintf get a chance to change it.
    const int reason = errno;
    failure = Outcome::FileFailed;
    Show(out, failure);
    std::fprintf(err, "dorvane-cli: cannot read the image file '%s': %s\n", path.c_str(),
                 FileErrorText(reason).c_str());
    return std::nullopt;
  }
  LoadedImage image;
  // First starts above last, so an image that sets no address leaves first at 0x7FFF and last at
  // 0, and the first > last check below reports NoData.
  std::uint16_t first = 0x7FFF;
  std::uint16_t last = 0;
  ImageFileError error;
  const bool read = ReadImage(file, format, binaryStart, image.bytes.data(), first, last, &error,
                              image.named.data());
  std::fclose(file);
  // A failed read that names a line is reported as BadLine with that line number; any other failed
  // read is reported as BadFile.
  if (!read && error.line > 0) {
    failure = Outcome::BadLine;
    Show(out, failure, error.line);
    std::fprintf(err, "dorvane-cli: line %d of '%s': %s\n", error.line, path.c_str(),
                 error.reason.c_str());
    return std::nullopt;
  }
  if (!read) {
    failure = Outcome::BadFile;
    Show(out, failure);
    std::fprintf(err, "dorvane-cli: cannot read the image file '%s': holds %s\n", path.c_str(),
                 error.reason.c_str());
    return std::nullopt;
  }
  if (first > last) {
    failure = Outcome::NoData;
    Show(out, failure);
    std::fprintf(err, "dorvane-cli: cannot read the image file '%s': holds no EEPROM data\n",
                 path.c_str());
    return std::nullopt;
  }
  image.range = AddressRange{first, last};
  return image;
}

bool OpenImageOutput(ImageFileReplacement& output, const std::string& path, ImageFormat format,
                     FILE* out) {
  if (Usable(path) && output.Open(path, IsBinaryFormat(format))) return true;
  Show(out, Outcome::FileFailed);
  return false;
}

bool CommitImageOutput(ImageFileReplacement& output, ImageFormat format,
                       const std::uint8_t* image, AddressRange range, FILE* out) {
  WriteImage(output.Stream(), format, image, range.first, range.last);
  // Success rests on Commit alone: the outcome is WriteFailed exactly when it returns false.
  if (output.Commit()) return true;
  Show(out, Outcome::WriteFailed);
  return false;
}

}  // namespace cli
