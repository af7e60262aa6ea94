// The three image file formats, told apart by name or chosen, read and written through one call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "files/image_file.h"

enum class ImageFormat { Text, Binary, IntelHex };

// ".bin" binary; ".hex" and ".ihex" Intel HEX; anything else text (letter case aside).
ImageFormat ImageFormatOfName(const std::string& path);
// "text", "bin" or "ihex"; nothing for another word.
std::optional<ImageFormat> ImageFormatNamed(const std::string& word);
// Binary files are read and written in binary mode, the others as text.
inline bool IsBinaryFormat(ImageFormat format) { return format == ImageFormat::Binary; }

// As ReadImageFile, in the given format; `binaryStart` is where a binary file's first byte goes.
bool ReadImage(FILE* stream, ImageFormat format, std::uint16_t binaryStart, std::uint8_t* image,
               std::uint16_t& first, std::uint16_t& last, ImageFileError* error = nullptr);
// As WriteImageFile, in the given format (a binary file then starts at `first`).
void WriteImage(FILE* stream, ImageFormat format, const std::uint8_t* image, std::uint16_t first,
                std::uint16_t last);

// As ReplaceImageFile, in the given format.
bool ReplaceImageFileAs(const std::string& target, ImageFormat format, const std::uint8_t* image,
                        std::uint16_t first, std::uint16_t last);
