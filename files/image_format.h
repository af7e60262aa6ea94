// The three image file formats, told apart by name and contents or chosen, read and written
// through one call. The dialog and the command line both go through here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "files/image_file.h"

enum class ImageFormat { Text, Binary, IntelHex };

// ".bin" binary; ".hex", ".ihex" and ".eep" Intel HEX; anything else text (letter case aside).
// Files are written in the format their name says.
ImageFormat ImageFormatOfName(const std::string& path);
// The format of a file about to be read whose name says `byName`: binary stays binary; otherwise
// the file's first line that is an Intel HEX record (first character ':') or a text data line
// (first word starting with 0x) tells, and a file without either goes by its name. The stream
// is back at its start afterwards.
ImageFormat ImageFormatOfContents(FILE* stream, ImageFormat byName);
// Opens an image file for reading, shared with other readers only (see OpenSharedStream), in
// the format given or, without one, the one its name and contents tell, which `format` gets.
// nullptr when it cannot be opened.
FILE* OpenImageToRead(const std::string& path, std::optional<ImageFormat> given,
                      ImageFormat& format);
// "text", "bin" or "ihex"; nothing for another word.
std::optional<ImageFormat> ImageFormatNamed(const std::string& word);
// Binary files are read and written in binary mode, the others as text.
inline bool IsBinaryFormat(ImageFormat format) { return format == ImageFormat::Binary; }

// As ReadImageFile, in the given format; `binaryStart` is where a binary file's first byte goes.
// `named`, when given (2048 flags by address, cleared by the caller), gets a 1 for each address
// the file names: an Intel HEX file names the bytes its records hold, a binary file its bytes
// from the start on, and a text file every address from its lowest to its highest (the
// addresses between its lines count as 0x00).
bool ReadImage(FILE* stream, ImageFormat format, std::uint16_t binaryStart, std::uint8_t* image,
               std::uint16_t& first, std::uint16_t& last, ImageFileError* error = nullptr,
               std::uint8_t* named = nullptr);
// As WriteImageFile, in the given format (a binary file then starts at `first`).
void WriteImage(FILE* stream, ImageFormat format, const std::uint8_t* image, std::uint16_t first,
                std::uint16_t last);

// As ReplaceImageFile, in the given format.
bool ReplaceImageFileAs(const std::string& target, ImageFormat format, const std::uint8_t* image,
                        std::uint16_t first, std::uint16_t last);
