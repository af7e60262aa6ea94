#include "files/image_format.h"

#include <algorithm>
#include <cctype>

#include "files/binary_image.h"
#include "files/image_replacement.h"
#include "files/intel_hex.h"

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

ImageFormat ImageFormatOfName(const std::string& path) {
  std::string name = path;
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (EndsWith(name, ".bin")) return ImageFormat::Binary;
  if (EndsWith(name, ".hex") || EndsWith(name, ".ihex")) return ImageFormat::IntelHex;
  return ImageFormat::Text;
}

std::optional<ImageFormat> ImageFormatNamed(const std::string& word) {
  if (word == "text") return ImageFormat::Text;
  if (word == "bin") return ImageFormat::Binary;
  if (word == "ihex") return ImageFormat::IntelHex;
  return std::nullopt;
}

bool ReadImage(FILE* stream, ImageFormat format, std::uint16_t binaryStart, std::uint8_t* image,
               std::uint16_t& first, std::uint16_t& last, ImageFileError* error) {
  switch (format) {
    case ImageFormat::Binary:
      return ReadBinaryImage(stream, binaryStart, image, first, last, error);
    case ImageFormat::IntelHex:
      return ReadIntelHex(stream, image, first, last, error);
    case ImageFormat::Text:
      break;
  }
  return ReadImageFile(stream, image, first, last, error);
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
  return replacement.Commit();
}
