/*
 * Picks an image file's format from its name and, when reading without a chosen format, from its
 * first telling line, then hands reading, writing and replacing to the text, binary or Intel HEX
 * routines. OpenImageToRead opens the stream in the mode that format needs and leaves it at its
 * start, ready for ReadImage.
 */
#include "files/image_format.h"

#include <algorithm>
#include <cctype>

#include "files/binary_image.h"
#include "files/image_replacement.h"
#include "files/intel_hex.h"
#include "files/shared_stream.h"

namespace {

// The size check comes first so the offset passed to compare cannot wrap below zero.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

ImageFormat ImageFormatOfName(const std::string& path) {
  std::string name = path;
  // Going through unsigned char keeps tolower defined for bytes above 0x7F; "IMAGE.BIN" then
  // matches ".bin".
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (EndsWith(name, ".bin")) return ImageFormat::Binary;
  if (EndsWith(name, ".hex") || EndsWith(name, ".ihex") || EndsWith(name, ".eep")) {
    return ImageFormat::IntelHex;
  }
  return ImageFormat::Text;
}

ImageFormat ImageFormatOfContents(FILE* stream, ImageFormat byName) {
  // A null stream or a binary name keeps the name's format without reading anything.
  if (stream == nullptr || byName == ImageFormat::Binary) return byName;
  ImageFormat found = byName;
  // Only the start of each line is looked at; the rest is passed over, however long.
  for (int c = std::getc(stream); c != EOF; c = std::getc(stream)) {
    while (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') c = std::getc(stream);
    // Only the first character after leading blanks counts; a line starting with anything else is
    // skipped to its end.
    if (c == ':') {
      found = ImageFormat::IntelHex;
      break;
    }
    // A '0' not followed by x leaves c on the next character; for "0\n" that is the line end, so
    // the skip loop stops at once.
    if (c == '0') {
      c = std::getc(stream);
      if (c == 'x' || c == 'X') {
        found = ImageFormat::Text;
        break;
      }
    }
    while (c != '\n' && c != EOF) c = std::getc(stream);
    if (c == EOF) break;
  }
  std::clearerr(stream);
  // The reader that follows starts from the first byte.
  std::rewind(stream);
  return found;
}

FILE* OpenImageToRead(const std::string& path, std::optional<ImageFormat> given,
                      ImageFormat& format) {
  format = given.value_or(ImageFormatOfName(path));
  FILE* stream = OpenSharedStream(path.c_str(), IsBinaryFormat(format) ? "rb" : "r");
  // Contents decide only when no format was chosen, so a ".hex" file holding "0x" lines is read as
  // text.
  if (stream != nullptr && !given) format = ImageFormatOfContents(stream, format);
  return stream;
}

std::optional<ImageFormat> ImageFormatNamed(const std::string& word) {
  if (word == "text") return ImageFormat::Text;
  if (word == "bin") return ImageFormat::Binary;
  if (word == "ihex") return ImageFormat::IntelHex;
  return std::nullopt;
}

bool ReadImage(FILE* stream, ImageFormat format, std::uint16_t binaryStart, std::uint8_t* image,
               std::uint16_t& first, std::uint16_t& last, ImageFileError* error,
               std::uint8_t* named) {
  bool read = false;
  switch (format) {
    case ImageFormat::IntelHex:
      return ReadIntelHex(stream, image, first, last, error, named);
    case ImageFormat::Binary:
      read = ReadBinaryImage(stream, binaryStart, image, first, last, error);
      break;
    case ImageFormat::Text:
      read = ReadImageFile(stream, image, first, last, error);
      break;
  }
  // The text and binary readers leave named alone, so every address from first to last is flagged;
  // text lines at 0x010 and 0x013 flag 0x010 to 0x013. Intel HEX returned above, having marked
  // only its records' bytes.
  if (read && named != nullptr && first <= last) std::fill(named + first, named + last + 1, 1);
  return read;
}

void WriteImage(FILE* stream, ImageFormat format, const std::uint8_t* image, std::uint16_t first,
                std::uint16_t last) {
  switch (format) {
    case ImageFormat::Binary:
      WriteBinaryImage(stream, image, first, last);
      return;
    case ImageFormat::IntelHex:
      WriteIntelHex(stream, image, first, last);
      return;
    case ImageFormat::Text:
      WriteImageFile(stream, image, first, last);
      return;
  }
}

bool ReplaceImageFileAs(const std::string& target, ImageFormat format, const std::uint8_t* image,
                        std::uint16_t first, std::uint16_t last) {
  ImageFileReplacement replacement;
  if (!replacement.Open(target, IsBinaryFormat(format))) return false;
  WriteImage(replacement.Stream(), format, image, first, last);
  // WriteImage reports nothing, so a failed write shows only through Commit's check of the stream.
  return replacement.Commit();
}
